#pragma once
// SIGINT and SIGTERM for the length of a run. The first one is noted, and the host ends the
// run at its next service point with the shell's status for it (130, 143), so that the
// snapshot and the recording are still written whole. A second one before the final writing
// ends the process at once, for a program that somehow never reaches a service point; its
// temporary files are removed, the targets left as they were. Once the final writing has begun,
// further signals only wait until it is done.

namespace console {

class TerminationSignals {
public:
    // Installs the handlers, except for a signal the caller chose to ignore.
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // From now on a signal is only noted.
    void HoldForFinalWriting();
};

// The first signal received during the run, or 0.
int ReceivedTerminationSignal();

// Ends the run, with the shell's status for the signal, once one has been received; the hosts
// call it at their service points and in their waits.
void EndRunOnTerminationSignal();

}  // namespace console
