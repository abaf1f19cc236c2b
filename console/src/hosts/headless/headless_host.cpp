// The headless back-end: no events and no display. Its keys come from the run's key script (or
// the journal of --replay), its clock is the run's; all it does is read the steady time and
// sleep, which the run asks of it while it keeps the program to --speed. A termination signal
// ends a sleep at once.
#include <poll.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "hosts/backend.h"
#include "run/run.h"

namespace console {

namespace {

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(const Run& run) : Backend(Traits()), run_(run) {}

    std::int64_t Now() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void Pump(std::int64_t timeout_ns) override {
        if (timeout_ns <= 0)
            return;
#if !defined(__EMSCRIPTEN__)
        // The browser build has no signals, nor ppoll.
        if (pollfd signal{run_.signal_fd(), POLLIN, 0}; signal.fd >= 0) {
            const timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                                   static_cast<long>(timeout_ns % 1'000'000'000)};
            ppoll(&signal, 1, &timeout, nullptr);
            return;
        }
#endif
        std::this_thread::sleep_for(std::chrono::nanoseconds(timeout_ns));
    }

private:
    static BackendTraits Traits() {
        BackendTraits traits;
        // Sleeps short enough to notice a termination signal at once.
        traits.longest_wait_ns = 50'000'000;
        return traits;
    }

    [[maybe_unused]] const Run& run_;  // for its signal descriptor (none in the browser build)
};

}  // namespace

std::unique_ptr<Backend> CreateHeadlessBackend(Run& run, std::string&) {
    return std::make_unique<HeadlessBackend>(run);
}

}  // namespace console
