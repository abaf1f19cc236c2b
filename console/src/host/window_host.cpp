// The SDL2 window host: presents the console's screen in a window, feeds the keys the window
// receives into the key queue, and keeps the window responsive from the program's own thread.
//
// The program never hands control to the host; the host runs only at the core's service
// points. The pacer arms the budget so that they come about once a millisecond of wall time
// whatever the program does, and each one pumps the window's events and presents when a frame
// is due. Loops that only wait (polling the keyboard or the clock while nothing on the screen
// changes) are put to sleep in short slices. Under a speed limit the program is held at its
// service points while it is ahead of its schedule, and during a pause until it is resumed; the
// window answers all the while. Keys are mapped in window_keys.cpp, frames shown by
// window_presenter.cpp, the files of Alt+S and Alt+R written by capture_files.cpp.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "capture_files.h"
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
#include "window_x11_errors.h"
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
// How long the title names a file just saved, or one that could not be.
constexpr std::int64_t kNoticeNs = 2000 * kMs;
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
    explicit WindowHost(const HostOptions& options)
        : options_(options), time_(options), limit_(options.speed), fullscreen_(options.fullscreen) {}

    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    ~WindowHost() override {
        presenter_.reset();
        if (window_)
            SDL_DestroyWindow(window_);
        if (sdl_started_)
            SDL_Quit();
        window::RestoreXErrorHandler();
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
        window::TolerateStaleWakeups();
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = std::string("cannot open a window: no display is available (SDL: ") + SDL_GetError() +
                    "); use --headless to run without one";
            return false;
        }
        sdl_started_ = true;

        // The console starts in the text mode; the window is sized for it and, with square
        // pixels, again for every mode the program turns to.
        const ScreenSize mode = DisplaySize();
        mode_ = {mode.width, mode.height};
        const WindowSize size = WindowFor(mode_);
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (fullscreen_)
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow(options.program_name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   size.w, size.h, flags);
        if (!window_) {
            error = std::string("cannot open a window (SDL: ") + SDL_GetError() +
                    "); use --headless to run without one";
            return false;
        }
        asked_size_ = size;
        SetMinimumSize();
        title_ = options.program_name;
        ShowMousePointer();
        presenter_ = std::make_unique<window::WindowPresenter>(window_, options.aspect);
        UpdateRefreshRate();
        SDL_StartTextInput();
        return true;
    }

    void Start() override {
        g_fast_path.poll_target = kNoPollTarget;
        JournalTurn();
        const std::int64_t now = NowNs();
        pacer_.ScreenChanged(now);
        RefreshTitle(now);
        PresentFrame(now);
        limit_.Rebase(NowNs(), OperationsDone());
        ArmBudget(JournalBudget(std::min(ServicePacer::kFirstBudget, limit_.Budget())));
        pacer_.Resumed(NowNs(), g_fast_path.budget);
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
        meter_.Add(now - held_ns_, OperationsDone());
        PumpEvents();
        NoteChanges(now);
        if ((dirty_ || repaint_) && pacer_.FrameDue(now))
            PresentFrame(now);
        if (paused_)
            Hold();
        if (!notice_.empty() && now >= notice_until_)
            RefreshTitle(now);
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
        if (limit_.limited()) {
            KeepToSchedule();
            next = std::min(next, limit_.Budget());
        }
        // An end asked for in this turn comes at the next one, a unit on, after the keys this
        // turn has queued.
        if (EndRequested())
            next = 0;
        ArmBudget(JournalBudget(next));
        // Time spent sleeping, holding or presenting is no measure of the program's speed.
        pacer_.Resumed(host_took_time_ ? NowNs() : now, next);
        host_took_time_ = false;
    }

    void WaitForKey() override {
        CheckEnd();
        JournalWait();
        PumpEvents();
        const std::int64_t start = NowNs();
        // The cursor shows at once whenever the prompt starts to wait.
        blink_epoch_ = start;
        bool present = true;
        while (KeysWaiting() == 0 || paused_) {
            const std::int64_t now = NowNs();
            NoteChanges(now);
            const bool cursor_on = CursorShows(now - blink_epoch_);
            if (present || repaint_ || cursor_on != presented_cursor_)
                PresentFrame(now);
            present = false;
            RefreshTitle(now);
            int timeout_ms = NoticeTimeoutMs(now);
            if (g_state.input_active) {
                const std::int64_t to_edge = kCursorBlinkNs - (now - blink_epoch_) % kCursorBlinkNs;
                timeout_ms = std::min(timeout_ms, static_cast<int>(std::clamp<std::int64_t>((to_edge + kMs - 1) / kMs,
                                                                                             1, kMaxWaitMs)));
            }
            if (g_observers.wait)
                g_observers.wait();
            WaitEvents(timeout_ms);
            // An end comes once the program has taken the keys that came before it, paused or not.
            if (KeysWaiting() == 0)
                CheckEnd();
            else if (EndRequested())
                break;
        }
        // Time spent waiting is no measure of the program's speed, nor a lead to catch up on.
        const std::int64_t end = NowNs();
        held_ns_ += end - start;
        limit_.Rebase(end, OperationsDone());
        pacer_.Resumed(end, g_fast_path.budget);
    }

    double ReadClock() override { return time_.Read(); }

    void Finish(const ProgramEnd& end) override {
        // The run is over: a recording ends with it, and the keys that act on the run do nothing.
        run_over_ = true;
        paused_ = false;
        if (key_recording_.active())
            StopKeyRecording();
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
            RefreshTitle(NowNs());
            if (g_observers.wait)
                g_observers.wait();
            WaitEvents(NoticeTimeoutMs(NowNs()));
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
    // request. In a service point's waits (a sleep, a hold, a pause) either one only ends the
    // wait, and the run ends at the next service point (see Service).
    void CheckEnd() {
        EndRunOnTerminationSignal();
        if (quit_)
            throw ProgramEnd(kExitNormal, "");
    }
    bool EndRequested() const { return quit_ || ReceivedTerminationSignal(); }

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
    // first; a key or a repaint is answered at once.
    void Sleep() {
        const std::int64_t start = NowNs();
        WaitEvents(kIdleSleepMs);
        if (repaint_)
            PresentFrame(NowNs());
        held_ns_ += NowNs() - start;
        host_took_time_ = true;
        if (paused_)
            Hold();
    }

    // Holds the program while it is ahead of the schedule of its speed, answering the window
    // meanwhile: events, frames, the title. It waits in whole milliseconds, never past the
    // schedule; a lead shorter than the shortest hold is held at the next service point, which
    // comes within about a millisecond of the schedule.
    void KeepToSchedule() {
        const std::int64_t start = NowNs();
        const std::int64_t until = start + limit_.HoldNs(start, OperationsDone());
        schedule_changed_ = false;
        for (std::int64_t now = start;
             until - now >= SpeedLimit::kShortestHoldNs && !schedule_changed_ && !EndRequested(); now = NowNs()) {
            host_took_time_ = true;
            std::int64_t wait = std::min<std::int64_t>(until - now, kMaxWaitMs * kMs);
            if (dirty_ || repaint_)
                wait = std::min(wait, std::max(pacer_.PresentInterval() - (now - last_present_), kMs));
            WaitEvents(static_cast<int>(wait / kMs));
            const std::int64_t after = NowNs();
            NoteChanges(after);
            if ((dirty_ || repaint_) && pacer_.FrameDue(after))
                PresentFrame(after);
            if (paused_) {
                Hold();
                return;
            }
            RefreshTitle(after);
        }
    }

    // A pause: the program is held here until it is resumed, while the window keeps
    // repainting, answering its close button, Alt+Enter and the other keys, and a signal still
    // ends the run.
    void Hold() {
        const std::int64_t start = NowNs();
        while (paused_ && !EndRequested()) {
            const std::int64_t now = NowNs();
            NoteChanges(now);
            if (dirty_ || repaint_)
                PresentFrame(now);
            RefreshTitle(now);
            if (g_observers.wait)
                g_observers.wait();
            WaitEvents(NoticeTimeoutMs(now));
        }
        const std::int64_t end = NowNs();
        held_ns_ += end - start;
        limit_.Rebase(end, OperationsDone());
        host_took_time_ = true;
    }

    void Queue(KeyCode key) {
        PushKey(key);
        ++keys_received_;
        blink_epoch_ = NowNs();
    }

    void Handle(const SDL_Event& event) {
        // The text a host key gives comes in the event right after its press, or not at all.
        const bool host_key_text = std::exchange(swallow_text_, false);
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
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                Resized({event.window.data1, event.window.data2});
                repaint_ = true;
                break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                repaint_ = true;
                break;
            default:
                break;
            }
            break;
        case SDL_KEYDOWN: {
            const window::KeyPress press = window::MapKeyDown(event.key);
            swallow_text_ = press.gives_text;
            if (press.action == window::KeyPress::Action::Queue)
                Queue(press.code);
            else if (press.host_key())
                HostKey(press.action);
            break;
        }
        case SDL_TEXTINPUT:
            if (host_key_text)
                break;
            window::MapTextInput(event.text.text, text_bytes_);
            for (const std::uint8_t byte : text_bytes_)
                Queue(byte);
            break;
        default:
            break;
        }
    }

    // ---- The host's keys
    void HostKey(window::KeyPress::Action action) {
        using Action = window::KeyPress::Action;
        switch (action) {
        case Action::ToggleFullscreen: ToggleFullscreen(); break;
        case Action::Snapshot: SaveSnapshot(); break;
        case Action::ToggleRecording:
            if (!run_over_)
                ToggleKeyRecording();
            break;
        case Action::TogglePause:
            if (!run_over_)
                paused_ = !paused_;
            break;
        case Action::HalveSpeed:
            if (limit_.limited()) {
                SetSpeed(HalvedSpeed(limit_.speed(), 0));
            } else {
                // From full speed: half of what it measures now, which is also what a doubling
                // must reach to be full speed again.
                full_rate_ = meter_.Rate();
                SetSpeed(HalvedSpeed(kFullSpeed, full_rate_));
            }
            break;
        case Action::DoubleSpeed:
            // A run that has not been at full speed since it was limited knows its full rate
            // only from the pacer's measure of the program's own running time.
            SetSpeed(DoubledSpeed(limit_.speed(), full_rate_ > 0 ? full_rate_ : pacer_.rate() * 1e9));
            break;
        case Action::FullSpeed: SetSpeed(kFullSpeed); break;
        default: break;
        }
        RefreshTitle(NowNs());
    }

    void SetSpeed(std::uint64_t speed) {
        if (run_over_ || speed == limit_.speed())
            return;
        limit_.Set(speed, NowNs(), OperationsDone());
        schedule_changed_ = true;
        // The next stretch is armed for the new speed at the next service point; until then
        // the program runs on the budget armed for the old one.
        if (limit_.limited() && g_fast_path.budget > limit_.Budget())
            ArmBudget(limit_.Budget());
    }

    void SaveSnapshot() {
        std::string saved, why;
        if (SaveScreenSnapshot(options_.program_name, saved, why))
            Notice("saved " + saved);
        else
            Failed(why);
    }

    void ToggleKeyRecording() {
        if (key_recording_.active()) {
            StopKeyRecording();
            return;
        }
        std::string why;
        if (!key_recording_.Start(options_.program_name, options_, why))
            Failed(why);
        // The recording begins with the screen as it is.
        repaint_ = true;
    }

    void StopKeyRecording() {
        std::string saved, why;
        if (key_recording_.Stop(saved, why))
            Notice("saved " + saved);
        else
            Failed(why);
        RefreshTitle(NowNs());
    }

    // A file that could not be saved: one line on standard error and the title for a while;
    // the run goes on.
    void Failed(const std::string& why) {
        std::fprintf(stderr, "%s: %s\n", options_.program_name.c_str(), why.c_str());
        Notice(why);
    }

    // ---- The title: the program's name and what is in force
    void Notice(std::string text) {
        notice_ = std::move(text);
        notice_until_ = NowNs() + kNoticeNs;
    }

    std::string TitleText() const {
        std::string title = options_.program_name;
        if (limit_.limited())
            title += " - " + SpeedText(limit_.speed()) + " ops/s";
        if (paused_)
            title += " - paused";
        if (key_recording_.active())
            title += " - recording";
        if (!notice_.empty())
            title += " - " + notice_;
        return title;
    }

    void RefreshTitle(std::int64_t now) {
        if (!notice_.empty() && now >= notice_until_)
            notice_.clear();
        std::string title = TitleText();
        if (title != title_) {
            title_ = std::move(title);
            SDL_SetWindowTitle(window_, title_.c_str());
        }
    }

    // A blocking wait ends in time for the title's notice to go.
    int NoticeTimeoutMs(std::int64_t now) const {
        if (notice_.empty())
            return kMaxWaitMs;
        return static_cast<int>(std::clamp<std::int64_t>((notice_until_ - now + kMs - 1) / kMs, 1, kMaxWaitMs));
    }

    // ---- The window's size
    struct ModeSize {
        int w = 0, h = 0;
        bool operator==(const ModeSize&) const = default;
    };

    // The window for a mode: at the scale asked for, or the largest that fits the display's
    // usable area, lowered to fit (and said so, once for each mode size that needs it).
    WindowSize WindowFor(ModeSize mode) {
        SDL_Rect usable{0, 0, 640, 480 + kDecorationAllowance};
        const int display = window_ ? std::max(SDL_GetWindowDisplayIndex(window_), 0) : 0;
        if (SDL_GetDisplayUsableBounds(display, &usable) != 0)
            SDL_GetDisplayBounds(display, &usable);
        const int wanted = options_.scale;
        const int scale = FittingScale(options_.aspect, mode.w, mode.h, usable.w, usable.h, wanted);
        if (wanted > 0 && scale < wanted &&
            std::find(lowered_for_.begin(), lowered_for_.end(), mode) == lowered_for_.end()) {
            lowered_for_.push_back(mode);
            std::string what = "--scale " + std::to_string(wanted) + " does not fit the screen's usable area of " +
                               std::to_string(usable.w) + "x" + std::to_string(usable.h) + ": the window is at " +
                               std::to_string(scale);
            if (options_.aspect == Aspect::Square)
                what += " for " + std::to_string(mode.w) + "x" + std::to_string(mode.h);
            std::fprintf(stderr, "%s: %s\n", options_.program_name.c_str(), what.c_str());
        }
        return WindowAtScale(options_.aspect, mode.w, mode.h, scale);
    }

    // No window smaller than the mode at scale 1, which would drop rows and columns of pixels.
    void SetMinimumSize() {
        minimum_ = MinimumWindow(options_.aspect, mode_.w, mode_.h);
        SDL_SetWindowMinimumSize(window_, minimum_.w, minimum_.h);
    }

    // The screen has turned to another mode. With square pixels the window follows it (unless
    // the user has sized the window, or it fills the screen), so that the new mode too is
    // shown at a whole scale with no bars.
    void ModeChanged(ModeSize mode) {
        mode_ = mode;
        if (options_.aspect != Aspect::Square)
            return;
        SetMinimumSize();
        const Uint32 flags = SDL_GetWindowFlags(window_);
        if (user_sized_ || (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)))
            return;
        asked_size_ = WindowFor(mode);
        SDL_SetWindowSize(window_, asked_size_.w, asked_size_.h);
        // A window grown where it stood may reach beyond the screen: then it is centred again.
        const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
        SDL_Rect usable{};
        int x = 0, y = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        if (SDL_GetDisplayUsableBounds(display, &usable) == 0 &&
            (x + asked_size_.w > usable.x + usable.w || y + asked_size_.h > usable.y + usable.h))
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                  SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    }

    // The window's new size in points. Below the minimum (where no window manager keeps to
    // it) it is set back; any other size than the one the host asked for is the user's choice.
    void Resized(WindowSize size) {
        if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)
            return;
        if (size.w < minimum_.w || size.h < minimum_.h) {
            SDL_SetWindowSize(window_, std::max(size.w, minimum_.w), std::max(size.h, minimum_.h));
            return;
        }
        if (!(size == asked_size_))
            user_sized_ = true;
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
        if (const ModeSize mode{frame_.width(), frame_.height()}; !(mode == mode_))
            ModeChanged(mode);
        const int palette_size = PaletteRgb(palette_);
        presenter_->Show(frame_.indices(), frame_.width(), frame_.height(), palette_);

        const std::int64_t since = pacer_.Presented(now, NowNs() - now);
        last_present_ = now;
        dirty_ = false;
        repaint_ = false;
        host_took_time_ = true;
        RecordPresentedFrame(frame_.indices(), frame_.width(), frame_.height());
        key_recording_.Presented(frame_.indices(), frame_.width(), frame_.height());
        if (g_observers.frame)
            g_observers.frame({frame_.indices(), frame_.width(), frame_.height(), &palette_, palette_size,
                               static_cast<double>(since) * 1e-9});
    }

    HostOptions options_;
    SDL_Window* window_ = nullptr;
    bool sdl_started_ = false;
    std::unique_ptr<window::WindowPresenter> presenter_;

    TimeOfDay time_;
    ServicePacer pacer_{kServiceIntervalNs};
    SpeedLimit limit_;
    RateMeter meter_;
    double full_rate_ = 0;      // operations a second at full speed, measured when it was left
    std::int64_t held_ns_ = 0;  // time the program was held for a key, a pause or an idle sleep
    bool paused_ = false;
    bool schedule_changed_ = false;
    bool run_over_ = false;     // Finish has begun

    ModeSize mode_;            // of the frame presented last
    WindowSize asked_size_;    // the size the host gave the window last
    WindowSize minimum_;
    bool user_sized_ = false;  // the user has resized the window
    std::vector<ModeSize> lowered_for_;

    KeyRecording key_recording_;
    std::string title_, notice_;
    std::int64_t notice_until_ = 0;

    bool fullscreen_;
    bool quit_ = false;
    bool dirty_ = true;     // the screen has changed since the last frame
    bool repaint_ = false;  // the window needs the frame again
    bool host_took_time_ = false;  // the host slept, held or presented in this service
    bool swallow_text_ = false;    // the next event may be the text of a host key's press
    bool presented_cursor_ = false;
    std::int64_t last_present_ = 0;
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
