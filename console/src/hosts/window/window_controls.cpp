#include "hosts/window/window_controls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "run/run.h"

namespace console::window {

using Action = KeyPress::Action;

namespace {

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

WindowControls::WindowControls(Run& run) : run_(run), shown_title_(run.program_name()) {
    run_.SetRecordingTarget(this);
}

WindowControls::~WindowControls() {
    run_.SetRecordingTarget(nullptr);
}

bool WindowControls::Act(Action action, std::int64_t now) {
    switch (action) {
        case Action::Snapshot: {
            std::string saved, why;
            if (SaveScreenSnapshot(run_.program_name(), saved, why))
                Saved(saved, now);
            else
                Failed(why, now);
            return false;
        }
        case Action::ToggleRecording:
            return run_.SetRecording(!run_.controls().recording());
        case Action::TogglePause:
            run_.TogglePause();
            return false;
        case Action::HalveSpeed:
            run_.PressSpeedKey(Run::SpeedKey::Slower);
            return false;
        case Action::DoubleSpeed:
            run_.PressSpeedKey(Run::SpeedKey::Faster);
            return false;
        case Action::FullSpeed:
            run_.PressSpeedKey(Run::SpeedKey::Full);
            return false;
        default:
            return false;
    }
}

bool WindowControls::Begin() {
    std::string why;
    if (recording_.Start(run_.program_name(), run_.options(), why))
        return true;
    Failed(why, NowNs());
    return false;
}

void WindowControls::End() {
    std::string saved, why;
    if (recording_.Stop(saved, why))
        Saved(saved, NowNs());
    else
        Failed(why, NowNs());
}

void WindowControls::Saved(const std::string& name, std::int64_t now) {
    notice_ = "saved " + name;
    notice_until_ = now + kNoticeNs;
}

// A file that could not be saved: one line on standard error and the title for a while; the
// run goes on.
void WindowControls::Failed(const std::string& why, std::int64_t now) {
    std::fprintf(stderr, "%s: %s\n", run_.program_name().c_str(), why.c_str());
    notice_ = why;
    notice_until_ = now + kNoticeNs;
}

void WindowControls::RefreshTitle(Window& window, std::int64_t now) {
    if (NoticeOver(now))
        notice_.clear();
    const RunControls& controls = run_.controls();
    std::string title = run_.program_name();
    if (controls.limit().limited())
        title += " - " + SpeedText(controls.limit().speed()) + " ops/s";
    if (controls.paused())
        title += " - paused";
    if (controls.recording())
        title += " - recording";
    if (!notice_.empty())
        title += " - " + notice_;
    if (title != shown_title_) {
        shown_title_ = std::move(title);
        window.SetTitle(shown_title_);
    }
}

int WindowControls::WaitMs(std::int64_t now, int longest_ms) const {
    if (notice_.empty())
        return longest_ms;
    constexpr std::int64_t kMs = 1'000'000;
    return static_cast<int>(std::clamp<std::int64_t>((notice_until_ - now + kMs - 1) / kMs, 1, longest_ms));
}

}  // namespace console::window
