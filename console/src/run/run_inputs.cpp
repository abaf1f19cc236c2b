#include "run/run_inputs.h"

namespace console {

using namespace detail;

RunInputs::RunInputs(const HostOptions& options, bool script_only)
    : script_only_(script_only), time_(options), script_(options.keys) {
    if (!script_only_)
        return;
    if (script_.segments.empty())
        script_.segments.emplace_back();
    // A replay's keys come from its journal, never from a script; otherwise the first segment
    // is due at once.
    if (options.replay_path.empty())
        barrier_ = 0;
}

bool RunInputs::Feed() {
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
        // The next barrier counts from the moment these keys are all consumed; empty polls
        // happen only once they are, so counting from now is the same.
        barrier_ = next_ < script_.segments.size() ? EmptyPolls() + script_.segments[next_].polls_before
                                                   : EmptyPolls();
    }
}

// A clock that stands still can never end a wait on it: a program that reads it again and again
// with no key poll in between would spin for ever, so the run ends as when the script runs out
// of keys.
void RunInputs::WatchStandingClock() {
    if (EmptyPolls() != polls_seen_ || KeysWaiting() != keys_seen_) {
        polls_seen_ = EmptyPolls();
        keys_seen_ = KeysWaiting();
        readings_ = 0;
        return;
    }
    if (++readings_ >= kStandingClockReadings)
        journal_.EndInReading(
            kExitScriptExhausted,
            "the simulated clock stands still while the program waits on it (give --clock-step)");
}

}  // namespace console
