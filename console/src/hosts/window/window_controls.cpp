/*
 * Carries out the host's keys on the run, takes the run's recordings, and words the title and the
 * panel from the run's state. A key comes in through Act; a saved file or a failure leaves a
 * notice with a deadline, which RefreshTitle shows and later clears and WaitMs keeps a blocking
 * wait from overshooting. The save folder has to be found before a snapshot or a recording, since
 * both write to it.
 */
#include "hosts/window/window_controls.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "capture/recorder.h"
#include "run/run.h"

namespace console::window {

using Action = KeyPress::Action;

namespace {

// Begin and End are given no time and read it here; it must be the clock behind the callers'
// `now`, as both are compared with notice_until_.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The absolute path of a file just saved, its folder's links resolved; the path as it is when
// the folder cannot be found (it is gone already).
std::string AbsolutePath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "a" gives the folder ".", "/a" gives "/", and "x/a" gives "x". Only the folder is resolved;
    // the name is put back as it was.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (!realpath(folder.c_str(), resolved))
        return path;
    std::string absolute = resolved;
    // The root resolves to "/", which already ends in the slash.
    if (absolute.back() != '/')
        absolute += '/';
    return absolute + name;
}

}  // namespace

std::string ShownPath(std::string_view path, std::string_view home) {
    std::string shown;
    // A home of "/" becomes empty here and so is never shortened to "~".
    while (!home.empty() && home.back() == '/')
        home.remove_suffix(1);
    // The match must end at a slash or at the path's end, or a home of "/home/u" would also claim
    // "/home/user/x".
    if (!home.empty() && path.substr(0, home.size()) == home &&
        (path.size() == home.size() || path[home.size()] == '/')) {
        shown = "~";
        path.remove_prefix(home.size());
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return shown.append(path);
    std::string_view folder = path.substr(0, slash);
    const std::string_view name = path.substr(slash);  // with its slash
    if (shown.size() + folder.size() > kShownFolder) {
        // "…/" and as many of the last parts as fit, or the end of the last one alone.
        constexpr std::string_view kCut = "\u2026";
        // One place is kept for the ellipsis. shown holds at most "~", so folder has at least 40
        // bytes here and the subtraction cannot wrap.
        std::string_view tail = folder.substr(folder.size() - (kShownFolder - 1));
        if (const std::size_t part = tail.find('/'); part != std::string_view::npos)
            tail.remove_prefix(part);
        // Replaces a "~" too, since the start of the path is what was cut.
        shown.assign(kCut);
        folder = tail;
    }
    return shown.append(folder).append(name);
}

// shown_title_ starts as the bare program name, so RefreshTitle leaves the window alone until
// there is more to say.
WindowControls::WindowControls(Run& run) : run_(run), shown_title_(run.program_name()) {
    run_.SetRecordingTarget(this);
}

// The run holds a plain pointer to this object, so it must outlive it and be told to let go.
WindowControls::~WindowControls() {
    run_.SetRecordingTarget(nullptr);
}

bool WindowControls::FindSaveFolder(std::string& error) {
    return ResolveSaveFolder(run_.options().save_dir, std::getenv("HOME"), std::getenv("XDG_CONFIG_HOME"),
                             folder_, error);
}

// Only a recording toggle can return true; the back-end then has the screen presented again.
// Actions that belong to the window itself are handled there before this is called and fall to the
// default.
bool WindowControls::Act(Action action, std::int64_t now) {
    switch (action) {
    case Action::Snapshot: {
        std::string saved, why;
        if (SaveScreenSnapshot(run_.program_name(), folder_, saved, why))
            Saved(saved, now);
        else
            Failed(why, now);
        return false;
    }
    case Action::ToggleRecording: return run_.SetRecording(!run_.controls().recording());
    case Action::TogglePause: run_.TogglePause(); return false;
    case Action::Step:
    case Action::StepHundred: run_.Step(action == Action::StepHundred); return false;
    case Action::HalveSpeed: run_.PressSpeedKey(Run::SpeedKey::Slower); return false;
    case Action::DoubleSpeed: run_.PressSpeedKey(Run::SpeedKey::Faster); return false;
    case Action::FullSpeed: run_.PressSpeedKey(Run::SpeedKey::Full); return false;
    default: return false;
    }
}

bool WindowControls::Begin() {
    std::string why;
    if (recording_.Start(run_.program_name(), folder_, run_.user_record_settings(), why))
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

void WindowControls::Saved(const std::string& path, std::int64_t now) {
    const char* home = std::getenv("HOME");
    // Made absolute first, so that a relative path can match the home folder as well. HOME may be
    // unset, and a null pointer must not become a string_view.
    notice_ = "saved " + ShownPath(AbsolutePath(path), home ? home : "");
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
    // The end takes the place of the run's state, while a notice is still added after either.
    if (!ended_.empty()) {
        title += " - " + ended_;
    } else {
        if (run_.replaying())
            title += " - replay";
        if (controls.limit().limited())
            title += " - " + SpeedText(controls.limit().speed()) + " ops/s";
        if (controls.paused())
            title += " - paused at " + run_.PositionText();
        if (controls.recording())
            title += " - recording";
    }
    if (!notice_.empty())
        title += " - " + notice_;
    // This is called around many waits and keys, so the window is touched only when the text
    // differs.
    if (title != shown_title_) {
        shown_title_ = std::move(title);
        window.SetTitle(shown_title_);
    }
}

void WindowControls::Ended(const ProgramEnd& end, bool kept_shown) {
    // With ended_ left empty the title goes on showing the run's state.
    if (!kept_shown)
        return;
    const std::string reason = run_.EndReason(end);
    ended_ = run_.replaying() ? "replay ended" : "ended";
    if (!reason.empty())
        ended_ += ": " + reason;
    ended_ += " - a key closes the window";
}

std::vector<std::string> WindowControls::PanelLines() const {
    const RunControls& controls = run_.controls();
    std::string state = run_.PositionText();
    if (controls.paused())
        state += ", paused";
    if (controls.recording())
        state += ", recording";
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept.
    const auto file = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
    std::vector<std::string> lines{run_.program_name() + (run_.replaying() ? ", a replay" : ""), state,
                                   "speed " + run_.PaceText()};
    if (run_.replaying())
        lines.push_back("replaying " + file(run_.options().replay_path));
    if (!run_.options().journal_path.empty())
        lines.push_back("journal " + file(run_.options().journal_path));
    lines.insert(lines.end(),
                 {"Alt+P pause      Alt+N next " + run_.options().poll_word, "Shift+Alt+N the next hundred",
                  "Alt+S snapshot   Alt+R record", "Alt+- slower Alt+= faster Alt+0 full",
                  "Alt+Enter full screen   Alt+F fit", "F1 hides this panel"});
    for (std::string& line : lines)
        if (line.size() > static_cast<std::size_t>(kPanelColumns))
            line.resize(static_cast<std::size_t>(kPanelColumns));
    return lines;
}

int WindowControls::WaitMs(std::int64_t now, int longest_ms) const {
    if (notice_.empty())
        return longest_ms;
    constexpr std::int64_t kMs = 1'000'000;
    // Rounds up, so that the wait does not end just before the deadline: 1.5 ms left gives 2. An
    // overdue notice gives 1, not zero or less. longest_ms must be at least 1, as clamp needs its
    // bounds in order.
    return static_cast<int>(std::clamp<std::int64_t>((notice_until_ - now + kMs - 1) / kMs, 1, longest_ms));
}

}  // namespace console::window
