// The headless host: keys from the --keys script (or the journal of --replay), a simulated or
// real clock, no display. With --speed (and so the real clock) it holds the program at its
// service points while it is ahead of its schedule.
#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "hosts/host.h"
#include "capture/recorder.h"
#include "run/run_journal.h"
#include "run/service_pacer.h"
#include "run/termination_signals.h"
#include "run/time_of_day.h"

namespace console {

using namespace detail;

namespace {

class HeadlessHost final : public Host {
public:
    explicit HeadlessHost(const HostOptions& options)
        : script_(options.keys), time_(options), limit_(options.speed) {
        if (script_.segments.empty())
            script_.segments.emplace_back();
        // A replay's keys come from its journal, never from a script.
        if (!options.replay_path.empty())
            barrier_ = std::numeric_limits<std::uint64_t>::max();
    }

    void Start() override {
        limit_.Rebase(NowNs(), OperationsDone());
        JournalTurn();
        ArmBudget(JournalBudget(Budget()));
        Feed();
        SetPollTarget();
    }

    void Service(ServicePoint where) override {
        // A signal during the hold ends the run here, before this turn queues any key.
        if (limit_.limited() && !KeepToSchedule()) {
            EndRunAt(where, 128 + ReceivedTerminationSignal(), "");
            return;
        }
        JournalTurn();
        ArmBudget(JournalBudget(Budget()));
        if (where == ServicePoint::Poll) {
            // A headless recording takes its frames at the calls of PollKey, key or not.
            if (GifRecorder* recorder = ActiveRecorder(); recorder && recorder->WantsPolls())
                recorder->Polled();
            if (EmptyPolls() >= barrier_ && !Feed())
                EndRunAt(where, kExitScriptExhausted, kExhausted);
        }
        SetPollTarget();
    }

    void WaitForKey() override {
        EndRunOnTerminationSignal();
        JournalWait();
        Feed();
        SetPollTarget();
        // No poll can happen while the prompt waits, so a held-back key can never come.
        if (KeysWaiting() == 0)
            throw ProgramEnd(kExitScriptExhausted, kExhausted);
    }

    double ReadClock() override {
        if (time_.StandsStill())
            WatchStandingClock();
        return time_.Read();
    }

private:
    static std::int64_t NowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::int64_t Budget() const { return std::min(kBudget, limit_.Budget()); }

    // Sleeps while the program is ahead of its schedule, in slices short enough to notice a
    // termination signal at once; false when one has come.
    bool KeepToSchedule() {
        constexpr std::int64_t kSliceNs = 50'000'000;
        for (;;) {
            const std::int64_t hold = limit_.HoldNs(NowNs(), OperationsDone());
            if (hold < SpeedLimit::kShortestHoldNs)
                return true;
            std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(hold, kSliceNs)));
            if (ReceivedTerminationSignal())
                return false;
        }
    }

    // Service points between two of the host's turns, at each of which the core looks for a
    // termination signal: a few milliseconds of work.
    static constexpr std::int64_t kBudget = std::int64_t{1} << 20;
    // Readings of a still clock in a row, with no poll between, taken for a wait on it: a
    // tenth of a second or so of spinning.
    static constexpr std::uint64_t kStandingClockReadings = 10'000'000;
    static constexpr const char* kExhausted = "key script exhausted";

    // The host's turn at the script's next barrier, or at every poll while a recording needs
    // them.
    void SetPollTarget() {
        const GifRecorder* recorder = ActiveRecorder();
        g_fast_path.poll_target = recorder && recorder->WantsPolls() ? EmptyPolls() : barrier_;
    }

    // A clock that stands still can never end a wait on it: a program that reads it again and
    // again with no key poll in between would spin for ever, so the run ends as when the
    // script runs out of keys.
    void WatchStandingClock() {
        if (EmptyPolls() != polls_seen_ || KeysWaiting() != keys_seen_) {
            polls_seen_ = EmptyPolls();
            keys_seen_ = KeysWaiting();
            readings_ = 0;
            return;
        }
        if (++readings_ >= kStandingClockReadings)
            EndRunInReading(kExitScriptExhausted,
                            "the simulated clock stands still while the program waits on it (give --clock-step)");
    }

    // Queues the next segments whose barriers have been passed. False once the queue is empty
    // and nothing is left to queue: the script can never deliver another key.
    bool Feed() {
        for (;;) {
            if (KeysWaiting() != 0)
                return true;
            if (next_ >= script_.segments.size())
                return false;
            if (EmptyPolls() < barrier_)
                return true;
            const KeySegment& segment = script_.segments[next_++];
            for (const KeyCode key : segment.keys)
                PushKey(key);
            // The next barrier counts from the moment these keys are all consumed; empty
            // polls happen only once they are, so counting from now is the same.
            barrier_ = next_ < script_.segments.size() ? EmptyPolls() + script_.segments[next_].polls_before
                                                       : EmptyPolls();
        }
    }

    KeyScript script_;
    std::size_t next_ = 0;
    std::uint64_t barrier_ = 0;  // the empty polls at which the next segment is due
    TimeOfDay time_;
    SpeedLimit limit_;
    std::uint64_t polls_seen_ = 0, readings_ = 0;
    std::size_t keys_seen_ = 0;
};

}  // namespace

std::unique_ptr<Host> CreateHeadlessHost(const HostOptions& options, std::string&) {
    return std::make_unique<HeadlessHost>(options);
}

}  // namespace console
