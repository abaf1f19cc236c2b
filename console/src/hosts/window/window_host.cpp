// The window back-end: shows the console's screen in a window and hands the run the keys and
// the controls the window receives, from the program's own thread.
//
// The program never hands control to the window; the run calls it at the core's service
// points (run/scheduler.h), and decides there when the window takes its events, when a frame
// is due, and when the program is held (a pause, --speed) or put to sleep (a loop that only
// waits). The window itself is the window module's (window_module.h: SDL, loaded only now);
// the host's own keys and the title are in window_controls.cpp, the frame is the screen_frame's.
// The panel of keys (F1, keys_panel.cpp) is drawn over a copy of the frame shown, never into
// the frame the recordings and observers get.
#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "hosts/backend.h"
#include "hosts/screen_frame.h"
#include "hosts/window/keys_panel.h"
#include "hosts/window/window_controls.h"
#include "hosts/window/window_keys.h"
#include "hosts/window/window_module.h"
#include "run/run.h"

namespace console {

using namespace detail;

namespace {

constexpr std::int64_t kMs = 1'000'000;  // nanoseconds
// Blocking waits wake at least this often, to notice a signal.
constexpr int kMaxWaitMs = 100;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The process's processor time (the renderer's threads included). A presentation's cost is
// the lesser of this and the wall time it took, so that a moment the system gave to other
// processes is not taken for a dear presentation, which would slow the frames for seconds.
std::int64_t ProcessCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

BackendTraits WindowTraits() {
    BackendTraits traits;
    // Service points about once a millisecond of wall time, whatever the program does.
    traits.service_interval_ns = 1 * kMs;
    traits.takes_input = true;
    // One sleep of a waiting loop: below the clock's hundredth of a second, so that a pause on
    // the clock ends in the same or the next hundredth as it would without sleeping.
    traits.idle_sleep_ns = 5 * kMs;
    traits.longest_wait_ns = kMaxWaitMs * kMs;
    traits.keeps_end_shown = true;
    return traits;
}

class WindowBackend final : public Backend, private window::WindowEvents {
public:
    explicit WindowBackend(Run& run) : Backend(WindowTraits()), run_(run), controls_(run) {}

    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    bool Open(std::string& error) {
        if (!controls_.FindSaveFolder(error))
            return false;
        const window::WindowModule* module = window::LoadWindowModule(error);
        if (!module)
            return false;
        // The console starts in the text mode; the window is sized for it and, with square
        // pixels, again for every mode the program turns to.
        const ScreenSize mode = DisplaySize();
        const HostOptions& options = run_.options();
        window::WindowSettings settings;
        settings.program = options.program_name.c_str();
        settings.square_pixels = options.aspect == Aspect::Square;
        settings.scale = options.scale;
        settings.fit = options.fit;
        settings.fullscreen = options.fullscreen;
        settings.mode_width = mode.width;
        settings.mode_height = mode.height;
        settings.signal_fd = run_.signal_fd();
        window_ = module->open(settings, error);
        return window_ != nullptr;
    }

    std::int64_t Now() override { return NowNs(); }

    int RefreshRate() override { return faulted_ ? 0 : window_->RefreshRate(); }

    void Start() override {
        RefreshTitle(NowNs());
        // The window shows the screen from the start.
        run_.Repaint();
    }

    void Pump(std::int64_t timeout_ns) override {
        // Once the window or its connection is gone the run is ending: nothing more to take.
        if (faulted_)
            return;
        if (timeout_ns == 0) {
            window_->Pump(0, *this);
            Faulted();
            return;
        }
        const std::int64_t now = NowNs();
        RefreshTitle(now);
        int timeout_ms = timeout_ns == kUntilEvent ? controls_.WaitMs(now, kMaxWaitMs)
                                                   : static_cast<int>(timeout_ns / kMs);
        if (timeout_ns == kUntilEvent && in_key_wait_ && g_state.input_active) {
            // In time for the prompt cursor's next blink.
            const std::int64_t to_edge = kCursorBlinkNs - (now - blink_epoch_) % kCursorBlinkNs;
            timeout_ms = std::min(timeout_ms, static_cast<int>(std::clamp<std::int64_t>(
                                                  (to_edge + kMs - 1) / kMs, 1, kMaxWaitMs)));
        }
        window_->Pump(timeout_ms, *this);
        if (Faulted())
            return;
        if (in_key_wait_ && CursorShows(NowNs() - blink_epoch_) != presented_cursor_)
            run_.Repaint();
    }

    ShownFrame Present(std::int64_t now, std::string_view failure_line) override {
        const std::int64_t cpu_start = ProcessCpuNs();
        if (!failure_line.empty())
            in_key_wait_ = false;
        presented_cursor_ = CursorShows(now - blink_epoch_);
        frame_.Compose(presented_cursor_, failure_line);
        // The frame still goes to the recordings once nothing can show it.
        if (!faulted_) {
            PaletteRgb(palette_);
            Show();
            Faulted();
        }
        return {frame_.indices(), frame_.width(), frame_.height(),
                std::min(NowNs() - now, ProcessCpuNs() - cpu_start)};
    }

    void Turn(std::int64_t now) override {
        in_key_wait_ = false;
        if (controls_.NoticeOver(now))
            RefreshTitle(now);
        // The panel follows the run while the screen stands still, a few times a second.
        if (keys_shown_ && now - panel_checked_ >= kPanelRefreshNs) {
            panel_checked_ = now;
            RefreshPanel();
        }
    }

    // The title and the panel say at once that the program is held, and where.
    void Held(bool, std::int64_t now) override {
        RefreshTitle(now);
        RefreshPanel();
    }

    void KeyWaitBegins(std::int64_t now) override {
        // The cursor shows at once whenever the prompt starts to wait.
        blink_epoch_ = now;
        in_key_wait_ = true;
    }

    void Finish(const ProgramEnd& end, bool kept_shown) override {
        controls_.Ended(end, kept_shown);
        RefreshTitle(NowNs());
    }

private:
    // Shows the frame composed last, with the panel of keys over a copy of it when it is on.
    void Show() {
        if (faulted_)
            return;
        if (!keys_shown_) {
            window_->Show(frame_.indices(), frame_.width(), frame_.height(), palette_);
            return;
        }
        panel_lines_ = controls_.PanelLines();
        panel_frame_.assign(frame_.indices(), frame_.indices() + frame_.size());
        window::DrawKeysPanel(panel_frame_, frame_.width(), frame_.height(), panel_lines_);
        window_->Show(panel_frame_.data(), frame_.width(), frame_.height(), palette_);
    }

    // The panel again, when what it says has changed.
    void RefreshPanel() {
        if (keys_shown_ && frame_.size() != 0 && controls_.PanelLines() != panel_lines_)
            Show();
    }

    // Whether the window or its connection is gone (window_x11_errors.h); the first time, the
    // run is told, and ends with its files and one line.
    bool Faulted() {
        if (faulted_)
            return true;
        const window::WindowFault fault = window_->Fault();
        if (fault == window::WindowFault::None)
            return false;
        faulted_ = true;
        run_.HostFailed(fault == window::WindowFault::DisplayLost ? "the display closed"
                                                                  : "the window was destroyed");
        return true;
    }

    // ---- The window's events
    void Key(KeyCode key) override {
        run_.Key(key);
        blink_epoch_ = NowNs();
    }

    void Close() override { run_.RequestStop(); }
    void Repaint() override { run_.Repaint(); }
    void DisplayChanged() override { run_.DisplayChanged(); }

    // ---- The host's keys
    void HostKey(window::KeyPress::Action action) override {
        if (action == window::KeyPress::Action::ToggleKeys) {
            // The panel is the window's alone: the frame is shown again here, not presented.
            keys_shown_ = !keys_shown_;
            if (frame_.size() != 0)
                Show();
        } else if (action == window::KeyPress::Action::ToggleFullscreen) {
            window_->ToggleFullscreen();
            run_.Repaint();
        } else if (action == window::KeyPress::Action::ToggleFit) {
            window_->ToggleFit();
            run_.Repaint();
        } else if (controls_.Act(action, NowNs())) {
            run_.Repaint();  // a recording begins with the screen as it is
        }
        RefreshTitle(NowNs());
        RefreshPanel();
    }

    void RefreshTitle(std::int64_t now) {
        if (!Faulted())
            controls_.RefreshTitle(*window_, now);
    }

    Run& run_;
    std::unique_ptr<window::Window> window_;
    window::WindowControls controls_;

    bool faulted_ = false;      // the window or its connection is gone
    bool in_key_wait_ = false;  // the prompt waits for a key: its cursor blinks
    bool presented_cursor_ = false;
    std::int64_t blink_epoch_ = 0;

    ScreenFrame frame_;
    std::array<std::uint8_t, 256 * 3> palette_{};

    // The panel of keys: whether it shows, its lines as last shown, the frame with it drawn in.
    static constexpr std::int64_t kPanelRefreshNs = 250 * kMs;
    bool keys_shown_ = false;
    std::vector<std::string> panel_lines_;
    std::vector<std::uint8_t> panel_frame_;
    std::int64_t panel_checked_ = 0;
};

}  // namespace

std::unique_ptr<Backend> CreateWindowBackend(Run& run, std::string& error) {
    auto backend = std::make_unique<WindowBackend>(run);
    if (!backend->Open(error))
        return nullptr;
    return backend;
}

}  // namespace console
