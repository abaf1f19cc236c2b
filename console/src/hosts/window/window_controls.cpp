#include "hosts/window/window_controls.h"

#include <algorithm>
#include <cstdio>

#include "core/core.h"

namespace console::window {

using Action = KeyPress::Action;

WindowControls::WindowControls(const HostOptions& options)
    : options_(options), limit_(options.speed), shown_title_(options.program_name) {}

bool WindowControls::Act(Action action, std::int64_t now, double program_rate) {
    bool show = false;
    switch (action) {
    case Action::Snapshot: {
        std::string saved, why;
        if (SaveScreenSnapshot(options_.program_name, saved, why))
            Saved(saved, now);
        else
            Failed(why, now);
        break;
    }
    case Action::ToggleRecording:
        if (!run_over_) {
            ToggleRecording(now);
            show = recording_.active();
        }
        break;
    case Action::TogglePause:
        if (!run_over_)
            paused_ = !paused_;
        break;
    case Action::HalveSpeed: SetSpeed(speed_keys_.Slower(limit_.speed()), now); break;
    case Action::DoubleSpeed: SetSpeed(speed_keys_.Faster(limit_.speed(), program_rate), now); break;
    case Action::FullSpeed: SetSpeed(kFullSpeed, now); break;
    default: break;
    }
    return show;
}

bool WindowControls::TakeScheduleChange() {
    const bool changed = schedule_changed_;
    schedule_changed_ = false;
    return changed;
}

void WindowControls::SetSpeed(std::uint64_t speed, std::int64_t now) {
    if (run_over_ || speed == limit_.speed())
        return;
    limit_.Set(speed, now, detail::OperationsDone());
    schedule_changed_ = true;
    // The next stretch is armed for the new speed at the next service point; until then the
    // program runs on the budget armed for the old one.
    if (limit_.limited() && detail::g_fast_path.budget > limit_.Budget())
        detail::ArmBudget(limit_.Budget());
}

void WindowControls::ToggleRecording(std::int64_t now) {
    if (recording_.active()) {
        StopRecording(now);
        return;
    }
    std::string why;
    if (!recording_.Start(options_.program_name, options_, why))
        Failed(why, now);
}

void WindowControls::StopRecording(std::int64_t now) {
    std::string saved, why;
    if (recording_.Stop(saved, why))
        Saved(saved, now);
    else
        Failed(why, now);
}

void WindowControls::RunOver(std::int64_t now) {
    run_over_ = true;
    paused_ = false;
    if (recording_.active())
        StopRecording(now);
}

void WindowControls::Saved(const std::string& name, std::int64_t now) {
    notice_ = "saved " + name;
    notice_until_ = now + kNoticeNs;
}

// A file that could not be saved: one line on standard error and the title for a while; the
// run goes on.
void WindowControls::Failed(const std::string& why, std::int64_t now) {
    std::fprintf(stderr, "%s: %s\n", options_.program_name.c_str(), why.c_str());
    notice_ = why;
    notice_until_ = now + kNoticeNs;
}

void WindowControls::RefreshTitle(SDL_Window* window, std::int64_t now) {
    if (NoticeOver(now))
        notice_.clear();
    std::string title = options_.program_name;
    if (limit_.limited())
        title += " - " + SpeedText(limit_.speed()) + " ops/s";
    if (paused_)
        title += " - paused";
    if (recording_.active())
        title += " - recording";
    if (!notice_.empty())
        title += " - " + notice_;
    if (title != shown_title_) {
        shown_title_ = std::move(title);
        SDL_SetWindowTitle(window, shown_title_.c_str());
    }
}

int WindowControls::WaitMs(std::int64_t now, int longest_ms) const {
    if (notice_.empty())
        return longest_ms;
    constexpr std::int64_t kMs = 1'000'000;
    return static_cast<int>(std::clamp<std::int64_t>((notice_until_ - now + kMs - 1) / kMs, 1, longest_ms));
}

}  // namespace console::window
