/*
 * Turns a termination signal into a number the run can poll and a byte that wakes a wait. The
 * constructor clears the state, opens the pipe and installs the handler; the destructor undoes
 * this. A handler receives no object of ours, so the state lives in globals, and only one
 * TerminationSignals may exist at a time.
 */
#include "run/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/program.h"
#include "files/output_file.h"

namespace console {

namespace {

constexpr int kNamed[] = {
    SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGXFSZ,
    SIGXCPU,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
#if defined(SIGIO)
    SIGIO,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
};

volatile std::sig_atomic_t g_received = 0;
volatile std::sig_atomic_t g_holding = 0;
// The pipe a received signal writes a byte to: [0] is read by the waits, [1] written here.
int g_wakeup[2] = {-1, -1};
struct sigaction g_previous[NSIG];
bool g_installed[NSIG] = {};

// Whether the kernel raised the signal for a write of this process: it says the sender is the
// process itself, as a signal from kill() of another process never does.
bool RaisedByOwnWrite(int signal_number, const siginfo_t* info) {
    return (signal_number == SIGPIPE || signal_number == SIGXFSZ) && info && info->si_code == SI_USER &&
           info->si_pid == getpid();
}

extern "C" void OnTerminationSignal(int signal_number, siginfo_t* info, void*) {
    if (RaisedByOwnWrite(signal_number, info))
        return;
    if (g_received == 0) {
        g_received = signal_number;
        if (g_wakeup[1] >= 0) {
            // The write may change errno, which the interrupted code may be about to read.
            const int saved = errno;
            [[maybe_unused]] const ssize_t written = write(g_wakeup[1], "!", 1);
            errno = saved;
        }
        return;
    }
    if (g_holding)
        return;
    // The user insists: end now, as the signal's default would, leaving no temporary files.
    detail::RemoveTemporaryFiles();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    // The signal is blocked while its own handler runs, so this one stays pending and ends the
    // process on return.
    raise(signal_number);
}

void Install(int signal_number, const struct sigaction& action) {
    if (signal_number <= 0 || signal_number >= NSIG)
        return;
    // The old action is read before it is replaced, and its flags are tested first because
    // sa_handler is meaningful only without SA_SIGINFO. Only a signal marked here is restored by
    // the destructor.
    g_installed[signal_number] = sigaction(signal_number, nullptr, &g_previous[signal_number]) == 0 &&
                                 !(g_previous[signal_number].sa_flags & SA_SIGINFO) &&
                                 g_previous[signal_number].sa_handler == SIG_DFL &&
                                 sigaction(signal_number, &action, nullptr) == 0;
}

}  // namespace

TerminationSignals::TerminationSignals() {
    g_received = 0;
    g_holding = 0;
#if !defined(__EMSCRIPTEN__)
    // Non-blocking, so that the handler's write cannot stall; without a pipe a signal is still
    // noted, but wakes nothing.
    if (pipe2(g_wakeup, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wakeup[0] = g_wakeup[1] = -1;
#endif
    struct sigaction action {};
    action.sa_sigaction = OnTerminationSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : kNamed)
        Install(signal_number, action);
#if defined(SIGRTMIN) && !defined(__EMSCRIPTEN__)
    // In glibc these bounds are function calls, hence a loop rather than entries in the constant
    // table.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        Install(signal_number, action);
#endif
}

TerminationSignals::~TerminationSignals() {
    // The old actions go back before the pipe is closed, so that our handler cannot write to a
    // closed descriptor.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (g_installed[signal_number])
            sigaction(signal_number, &g_previous[signal_number], nullptr);
        g_installed[signal_number] = false;
    }
    g_received = 0;
    g_holding = 0;
    for (int& end : g_wakeup) {
        if (end >= 0)
            close(end);
        end = -1;
    }
}

void TerminationSignals::HoldForFinalWriting() {
    g_holding = 1;
}

int ReceivedTerminationSignal() {
    return g_received;
}

int TerminationSignalFd() {
    return g_wakeup[0];
}

}  // namespace console
