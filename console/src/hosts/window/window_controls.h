#pragma once
// What the host's keys do in the window: they act on the run's controls (a pause, a step, the
// speed, a recording), save a snapshot, and the title says what is in force (the program's
// name, "replay", the speed when limited, "paused at frame 120", "recording") and, for a while,
// where a file just saved went; once the run has ended and its last screen stays, that it ended
// and why. The panel of keys (F1) says the same and the keys. The window's snapshots and
// recordings go to files named after the moment, in the folder of --save-dir
// (capture_files.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/program.h"
#include "hosts/window/capture_files.h"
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
    // The run has ended with end; kept_shown: its last screen stays until a key or the close.
    void Ended(const ProgramEnd& end, bool kept_shown);
    // The lines of the panel of keys: what is in force, then the keys, at most kPanelColumns
    // wide (mode 13 has 40 columns of text).
    static constexpr int kPanelColumns = 38;
    std::vector<std::string> PanelLines() const;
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
    std::string ended_;  // what the title says once the run has ended, "" before
};

// Where a saved file went, as the title says it: the path with the home folder as ~, and a
// folder longer than kShownFolder characters cut to its last parts after "…/".
inline constexpr std::size_t kShownFolder = 40;
std::string ShownPath(std::string_view path, std::string_view home);

}  // namespace console::window
