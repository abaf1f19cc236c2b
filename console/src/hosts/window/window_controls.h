#pragma once
// What the host's keys do in the window: they act on the run's controls (a pause, the speed, a
// recording), save a snapshot, and the title says what is in force (the program's name, the
// speed when limited, "paused", "recording") and, for a while, the name of a file just saved.
// The window's recordings go to files named after the moment (capture_files.h).
#include <cstdint>
#include <string>

#include "capture/capture_files.h"
#include "hosts/window/window_keys.h"
#include "hosts/window/window_module.h"
#include "run/run_controls.h"

namespace console {
class Run;
}

namespace console::window {

class WindowControls final : public UserRecording {
public:
    static constexpr std::int64_t kNoticeNs = 2'000'000'000;

    explicit WindowControls(Run& run);
    ~WindowControls() override;
    WindowControls(const WindowControls&) = delete;
    WindowControls& operator=(const WindowControls&) = delete;

    // A host key at `now`. True when the window must show the screen again (a recording
    // begins with it).
    bool Act(KeyPress::Action action, std::int64_t now);

    // The title, set on the window when it changed; a notice that is over goes.
    void RefreshTitle(Window& window, std::int64_t now);
    bool NoticeOver(std::int64_t now) const { return !notice_.empty() && now >= notice_until_; }
    // How long a blocking wait may last so that a notice goes in time, at most longest_ms.
    int WaitMs(std::int64_t now, int longest_ms) const;

    // ---- Where the run's user recordings go
    bool Begin() override;
    void Presented(const std::uint8_t* indices, int width, int height) override {
        recording_.Presented(indices, width, height);
    }
    void End() override;

private:
    void Saved(const std::string& name, std::int64_t now);
    void Failed(const std::string& why, std::int64_t now);

    Run& run_;
    KeyRecording recording_;
    std::string shown_title_, notice_;
    std::int64_t notice_until_ = 0;
};

}  // namespace console::window
