#pragma once
// What the host's keys do in the window: they act on the run's controls (a pause, the speed, a
// recording), save a snapshot, and the title says what is in force (the program's name, the
// speed when limited, "paused", "recording") and, for a while, where a file just saved went.
// The window's snapshots and recordings go to files named after the moment, in the folder of
// --save-dir (capture_files.h).
#include <cstdint>
#include <string>
#include <string_view>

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

    // Finds the folder of --save-dir before the window opens; false with a line that says why.
    bool FindSaveFolder(std::string& error);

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
    void Saved(const std::string& path, std::int64_t now);
    void Failed(const std::string& why, std::int64_t now);

    Run& run_;
    SaveFolder folder_;
    KeyRecording recording_;
    std::string shown_title_, notice_;
    std::int64_t notice_until_ = 0;
};

// Where a saved file went, as the title says it: the path with the home folder as ~, and a
// folder longer than kShownFolder characters cut to its last parts after "…/".
inline constexpr std::size_t kShownFolder = 40;
std::string ShownPath(std::string_view path, std::string_view home);

}  // namespace console::window
