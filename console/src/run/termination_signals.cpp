#include "run/termination_signals.h"

#include <signal.h>

#include <csignal>

#include "console/program.h"
#include "run/output_file.h"

namespace console {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

volatile std::sig_atomic_t g_received = 0;
volatile std::sig_atomic_t g_holding = 0;
struct sigaction g_previous[2];
bool g_installed[2] = {false, false};

extern "C" void OnTerminationSignal(int signal_number) {
    if (g_received == 0) {
        g_received = signal_number;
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
    raise(signal_number);
}

}  // namespace

TerminationSignals::TerminationSignals() {
    g_received = 0;
    g_holding = 0;
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; ++i) {
        g_installed[i] = sigaction(kSignals[i], nullptr, &g_previous[i]) == 0 &&
                         g_previous[i].sa_handler != SIG_IGN && sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    for (int i = 0; i < 2; ++i)
        if (g_installed[i])
            sigaction(kSignals[i], &g_previous[i], nullptr);
    g_received = 0;
    g_holding = 0;
}

void TerminationSignals::HoldForFinalWriting() { g_holding = 1; }

int ReceivedTerminationSignal() { return g_received; }

void EndRunOnTerminationSignal() {
    if (const int signal_number = g_received)
        throw ProgramEnd(128 + signal_number, "");
}

}  // namespace console
