#pragma once
// The signals that end a process, for the length of a run: SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE, SIGXFSZ, SIGXCPU, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
// SIGSTKFLT and the real-time signals: every one whose default is to end the process and that
// may be caught, but those that report a fault of the process itself (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS, SIGABRT), after which nothing more may safely run.
//
// The first one is noted, and the run ends at its next service point with the shell's status
// for it (128 + its number), so that the snapshot, the recording and the journal are
// still written whole. A second one before the final writing ends the process at once, for a
// program that somehow never reaches a service point; its temporary files are removed, the
// targets left as they were. Once the final writing has begun, further signals only wait until
// it is done.
//
// SIGPIPE and SIGXFSZ that the kernel raises for a write of this very process (to a pipe whose
// reader has gone, past the file size limit) end nothing: the write fails (EPIPE, EFBIG) and is
// reported as a failed write is. A broken pipe on standard error loses only the messages that
// cannot reach it; the run goes on, its files are finished and its status is what it would be.

namespace console {

class TerminationSignals {
public:
    // Installs the handlers, for the signals at their default only: one the caller ignores or
    // handles itself stays so.
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // From now on a signal is only noted.
    void HoldForFinalWriting();
};

// The first signal received during the run, or 0.
int ReceivedTerminationSignal();
// A descriptor that becomes readable once a termination signal is received (-1 outside a run,
// or where none could be made): a back-end that waits for events waits on it too, so that the
// signal ends the wait at once instead of at its timeout.
int TerminationSignalFd();

}  // namespace console
