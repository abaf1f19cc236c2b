// The SDL2 window host: presents the console's screen in a window, feeds the keys the window
// receives into the key queue, and keeps the window responsive from the program's own thread.
//
// The program never hands control to the host; the host runs only at the core's service
// points. The pacer arms the budget so that they come about once a millisecond of wall time
// whatever the program does, and each one pumps the window's events and presents when a frame
// is due. Loops that only wait (polling the keyboard or the clock while nothing on the screen
// changes) are put to sleep in short slices. Keys are mapped in window_keys.cpp, frames shown
// by window_presenter.cpp.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "host.h"
#include "presentation_geometry.h"
#include "recorder.h"
#include "run_journal.h"
#include "screen_frame.h"
#include "service_pacer.h"
#include "termination_signals.h"
#include "time_of_day.h"
#include "window_host.h"
#include "window_keys.h"
#include "window_presenter.h"

namespace console {

using namespace detail;

namespace window {

namespace {
Observers g_observers;
}  // namespace

void SetObservers(Observers observers) { g_observers = std::move(observers); }

}  // namespace window

namespace {

using window::g_observers;

constexpr std::int64_t kMs = 1'000'000;  // nanoseconds
// Wall time between two service points.
constexpr std::int64_t kServiceIntervalNs = 1 * kMs;
// One sleep of a waiting loop: below the clock's hundredth of a second, so that a pause on the
// clock ends in the same or the next hundredth as it would without sleeping.
constexpr int kIdleSleepMs = 5;
// Blocking waits wake at least this often, to notice a signal.
constexpr int kMaxWaitMs = 100;
constexpr std::uint64_t kNoPollTarget = std::numeric_limits<std::uint64_t>::max();

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The video drivers that show something on a real display. Without a display SDL would fall
// back to its offscreen driver and run with a window nobody can see; those drivers are used
// only when asked for by name in SDL_VIDEODRIVER (the tests do so).
std::string DisplayDrivers() {
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string_view name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy")
            continue;
        // Wayland's library complains on standard error when there is no session for it.
        if (name == "wayland" && !std::getenv("XDG_RUNTIME_DIR"))
            continue;
        if (!list.empty())
            list += ',';
        list += name;
    }
    return list.empty() ? "x11" : list;
}

class WindowHost final : public Host {
public:
    explicit WindowHost(const HostOptions& options) : time_(options), fullscreen_(options.fullscreen) {}

    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    ~WindowHost() override {
        presenter_.reset();
        if (window_)
            SDL_DestroyWindow(window_);
        if (sdl_started_)
            SDL_Quit();
    }

    bool Open(const HostOptions& options, std::string& error) {
        // The host turns Ctrl+C into its own clean end (see CheckEnd); SDL would make it a
        // close request instead.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        // Without a GPU renderer the presenter scales into the window's own pixels; SDL must
        // not put a (software) OpenGL texture behind them.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); !chosen || !*chosen)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, DisplayDrivers().c_str());
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = std::string("cannot open a window: no display is available (SDL: ") + SDL_GetError() +
                    "); use --headless to run without one";
            return false;
        }
        sdl_started_ = true;

        int scale = options.scale;
        if (scale == 0) {
            SDL_Rect usable{0, 0, 640, 480 + kDecorationAllowance};
            if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
                SDL_GetDisplayBounds(0, &usable);
            scale = DefaultWindowScale(usable.w, usable.h);
        }
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (fullscreen_)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(options.program_name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   640 * scale, 480 * scale, flags);
        if (!window_) {
            error = std::string("cannot open a window (SDL: ") + SDL_GetError() +
                    "); use --headless to run without one";
            return false;
        }
        SDL_SetWindowMinimumSize(window_, 320, 240);
        ShowMousePointer();
        presenter_ = std::make_unique<window::WindowPresenter>(window_);
        UpdateRefreshRate();
        SDL_StartTextInput();
        return true;
    }

    void Start() override {
        g_fast_path.poll_target = kNoPollTarget;
        JournalTurn();
        const std::int64_t first = JournalBudget(ServicePacer::kFirstBudget);
        ArmBudget(first);
        const std::int64_t now = NowNs();
        pacer_.ScreenChanged(now);
        PresentFrame(now);
        pacer_.Resumed(NowNs(), first);
    }

    void Service(ServicePoint where) override {
        const std::int64_t now = NowNs();
        if (g_observers.service)
            g_observers.service(where);
        // A close request found in an earlier turn ends the run here, before this turn queues
        // any key (the core has looked for a termination signal).
        if (quit_) {
            EndRunAt(where, kExitNormal, "");
            return;
        }
        JournalTurn();
        const std::int64_t budget = pacer_.NextBudget(now, g_fast_path.budget);
        PumpEvents();
        NoteChanges(now);
        if ((dirty_ || repaint_) && pacer_.FrameDue(now))
            PresentFrame(now);
        const bool idle = !dirty_ && pacer_.Idle(now);
        g_fast_path.poll_target = kNoPollTarget;
        // A poll that finds a key waiting is about to take it: no sleep there.
        const bool waiting = where == ServicePoint::Clock || (where == ServicePoint::Poll && KeysWaiting() == 0);
        std::int64_t next = budget;
        if (idle && waiting) {
            Sleep();
            next = pacer_.IdleRunBudget(budget);
        } else if (idle) {
            // A computing loop is never slowed down; a waiting loop that happened to spend
            // its budget on drawing sleeps at its next empty poll instead.
            g_fast_path.poll_target = EmptyPolls();
        }
        next = JournalBudget(next);
        ArmBudget(next);
        // Time spent sleeping or presenting is no measure of the program's speed.
        const bool slept = idle && waiting;
        pacer_.Resumed(slept || presented_in_service_ ? NowNs() : now, next);
        presented_in_service_ = false;
    }

    void WaitForKey() override {
        CheckEnd();
        JournalWait();
        PumpEvents();
        // The cursor shows at once whenever the prompt starts to wait.
        blink_epoch_ = NowNs();
        bool present = true;
        while (KeysWaiting() == 0) {
            const std::int64_t now = NowNs();
            NoteChanges(now);
            const bool cursor_on = CursorShows(now - blink_epoch_);
            if (present || repaint_ || cursor_on != presented_cursor_)
                PresentFrame(now);
            present = false;
            int timeout_ms = kMaxWaitMs;
            if (g_state.input_active) {
                const std::int64_t to_edge = kCursorBlinkNs - (now - blink_epoch_) % kCursorBlinkNs;
                timeout_ms = static_cast<int>(std::clamp<std::int64_t>((to_edge + kMs - 1) / kMs, 1, kMaxWaitMs));
            }
            if (g_observers.wait)
                g_observers.wait();
            WaitEvents(timeout_ms);
            // Keys that came with a close request are the program's first.
            if (KeysWaiting() == 0)
                CheckEnd();
        }
        // Time spent waiting is no measure of the program's speed.
        pacer_.Resumed(NowNs(), g_fast_path.budget);
    }

    double ReadClock() override { return time_.Read(); }

    void Finish(const ProgramEnd& end) override {
        if (end.status() != kExitFailure || ReceivedTerminationSignal() || quit_)
            return;
        // The failure stays on the screen until a new key or the close button.
        failure_line_ = end.message();
        const std::uint64_t keys_before = keys_received_;
        bool present = true;
        while (keys_received_ == keys_before && !quit_ && !ReceivedTerminationSignal()) {
            if (present || repaint_)
                PresentFrame(NowNs());
            present = false;
            if (g_observers.wait)
                g_observers.wait();
            WaitEvents(kMaxWaitMs);
        }
    }

private:
    void NoteChanges(std::int64_t now) {
        if (ScreenChanged()) {
            ClearScreenChanged();
            dirty_ = true;
            pacer_.ScreenChanged(now);
        }
    }

    // Ends the run while it waits for a key, for a termination signal (with the shell's status
    // for it, so that a script running the program sees that it was interrupted) or a close
    // request. At a service point the end comes at the next one (see Service).
    void CheckEnd() {
        EndRunOnTerminationSignal();
        if (quit_)
            throw ProgramEnd(kExitNormal, "");
    }

    void PumpEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            Handle(event);
    }

    // Waits up to timeout_ms for an event, then takes every event that has come.
    void WaitEvents(int timeout_ms) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, timeout_ms)) {
            Handle(event);
            PumpEvents();
        }
    }

    // Lets a waiting loop sleep until the next slice or the next event, whichever comes
    // first; a key or a repaint is answered at once, a close request at the next turn.
    void Sleep() {
        WaitEvents(kIdleSleepMs);
        if (repaint_)
            PresentFrame(NowNs());
    }

    void Queue(KeyCode key) {
        PushKey(key);
        ++keys_received_;
        blink_epoch_ = NowNs();
    }

    void Handle(const SDL_Event& event) {
        switch (event.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.windowID != SDL_GetWindowID(window_))
                break;
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                quit_ = true;
                break;
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                UpdateRefreshRate();
                repaint_ = true;
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                repaint_ = true;
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN: {
            const window::KeyPress press = window::MapKeyDown(event.key);
            if (press.action == window::KeyPress::Action::Queue)
                Queue(press.code);
            else if (press.action == window::KeyPress::Action::ToggleFullscreen)
                ToggleFullscreen();
            break;
        }
        case SDL_TEXTINPUT:
            window::MapTextInput(event.text.text, text_bytes_);
            for (const std::uint8_t byte : text_bytes_)
                Queue(byte);
            break;
        default:
            break;
        }
    }

    void ToggleFullscreen() {
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        ShowMousePointer();
        repaint_ = true;
    }

    // The programs have no use for the mouse; in full screen its pointer would only cover the
    // picture.
    void ShowMousePointer() { SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE); }

    void UpdateRefreshRate() {
        SDL_DisplayMode mode{};
        int hz = ServicePacer::kDefaultRefreshHz;
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
            hz = mode.refresh_rate;
        pacer_.SetRefreshRate(hz);
    }

    // Composes the frame (screen, cursor, failure line) and shows it. Every frame the window
    // shows passes through here, with its indices, palette and real delay.
    void PresentFrame(std::int64_t now) {
        NoteChanges(now);
        presented_cursor_ = CursorShows(now - blink_epoch_);
        frame_.Compose(presented_cursor_, failure_line_);
        const int palette_size = PaletteRgb(palette_);
        presenter_->Show(frame_.indices(), frame_.width(), frame_.height(), palette_);

        const std::int64_t since = pacer_.Presented(now, NowNs() - now);
        dirty_ = false;
        repaint_ = false;
        presented_in_service_ = true;
        RecordPresentedFrame(frame_.indices(), frame_.width(), frame_.height());
        if (g_observers.frame)
            g_observers.frame({frame_.indices(), frame_.width(), frame_.height(), &palette_, palette_size,
                               static_cast<double>(since) * 1e-9});
    }

    SDL_Window* window_ = nullptr;
    bool sdl_started_ = false;
    std::unique_ptr<window::WindowPresenter> presenter_;

    TimeOfDay time_;
    ServicePacer pacer_{kServiceIntervalNs};

    bool fullscreen_;
    bool quit_ = false;
    bool dirty_ = true;     // the screen has changed since the last frame
    bool repaint_ = false;  // the window needs the frame again
    bool presented_in_service_ = false;
    bool presented_cursor_ = false;
    std::int64_t blink_epoch_ = 0;
    std::uint64_t keys_received_ = 0;
    std::vector<std::uint8_t> text_bytes_;

    std::string failure_line_;
    ScreenFrame frame_;
    std::array<std::uint8_t, 256 * 3> palette_{};
};

}  // namespace

std::unique_ptr<Host> CreateWindowHost(const HostOptions& options, std::string& error) {
    auto host = std::make_unique<WindowHost>(options);
    if (!host->Open(options, error))
        return nullptr;
    return host;
}

}  // namespace console
