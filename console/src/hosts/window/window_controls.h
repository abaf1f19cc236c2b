#pragma once
// What the user controls from the window with the host's keys: the speed, a pause, a snapshot
// or a recording on a key; and the title that says what is in force (the program's name, the
// speed when limited, "paused", "recording") and, for a while, the name of a file just saved.
#include <SDL.h>

#include <cstdint>
#include <string>

#include "capture/capture_files.h"
#include "run/options.h"
#include "run/service_pacer.h"
#include "hosts/window/window_keys.h"

namespace console::window {

class WindowControls {
public:
    static constexpr std::int64_t kNoticeNs = 2'000'000'000;

    explicit WindowControls(const HostOptions& options);

    // A host key at `now`, with program_rate the program's own rate (operations a second).
    // True when the host must show the screen again (a recording begins with it).
    bool Act(KeyPress::Action action, std::int64_t now, double program_rate);
    // Whether the speed changed since the host last asked (its schedule must start again).
    bool TakeScheduleChange();

    SpeedLimit& limit() { return limit_; }
    const SpeedLimit& limit() const { return limit_; }
    bool paused() const { return paused_; }
    void Measure(std::int64_t running_ns, std::uint64_t operations) { speed_keys_.Measure(running_ns, operations); }
    // A frame the window has just presented.
    void Presented(const std::uint8_t* indices, int width, int height) {
        recording_.Presented(indices, width, height);
    }
    // The run is over: a recording ends with it, and the keys that act on the run do nothing.
    void RunOver(std::int64_t now);

    // The title, set on the window when it changed; a notice that is over goes.
    void RefreshTitle(SDL_Window* window, std::int64_t now);
    bool NoticeOver(std::int64_t now) const { return !notice_.empty() && now >= notice_until_; }
    // How long a blocking wait may last so that a notice goes in time, at most longest_ms.
    int WaitMs(std::int64_t now, int longest_ms) const;

private:
    void SetSpeed(std::uint64_t speed, std::int64_t now);
    void ToggleRecording(std::int64_t now);
    void StopRecording(std::int64_t now);
    void Saved(const std::string& name, std::int64_t now);
    void Failed(const std::string& why, std::int64_t now);

    HostOptions options_;
    SpeedLimit limit_;
    SpeedKeys speed_keys_;
    bool schedule_changed_ = false;
    bool paused_ = false;
    bool run_over_ = false;
    KeyRecording recording_;
    std::string shown_title_, notice_;
    std::int64_t notice_until_ = 0;
};

}  // namespace console::window
