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
#include <ctime>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "capture/capture_files.h"
#include "hosts/host.h"
#include "hosts/window/presentation_geometry.h"
#include "capture/recorder.h"
#include "run/run_journal.h"
#include "hosts/screen_frame.h"
#include "run/service_pacer.h"
#include "run/termination_signals.h"
#include "run/time_of_day.h"
#include "hosts/window/window_host.h"
#include "hosts/window/window_controls.h"
#include "hosts/window/window_keys.h"
#include "hosts/window/window_shell.h"
#include "hosts/window/window_presenter.h"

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

// The process's processor time (the renderer's threads included). A presentation's cost is
// the lesser of this and the wall time it took, so that a moment the system gave to other
// processes is not taken for a dear presentation, which would slow the frames for seconds.
std::int64_t ProcessCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

class WindowHost final : public Host {
public:
    explicit WindowHost(const HostOptions& options)
        : options_(options), shell_(options), time_(options), controls_(options) {}

    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    bool Open(const HostOptions& options, std::string& error) {
        // The console starts in the text mode; the window is sized for it and, with square
        // pixels, again for every mode the program turns to.
        const ScreenSize mode = DisplaySize();
        if (!shell_.Open({mode.width, mode.height}, error))
            return false;
        window_ = shell_.window();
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
        controls_.limit().Rebase(NowNs(), OperationsDone());
        ArmBudget(JournalBudget(std::min(ServicePacer::kFirstBudget, controls_.limit().Budget())));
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
        controls_.Measure(now - held_ns_, OperationsDone());
        PumpEvents();
        NoteChanges(now);
        if ((dirty_ || repaint_) && pacer_.FrameDue(now))
            PresentFrame(now);
        if (controls_.paused())
            Hold();
        if (controls_.NoticeOver(now))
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
        if (controls_.limit().limited()) {
            KeepToSchedule();
            next = std::min(next, controls_.limit().Budget());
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
        while (KeysWaiting() == 0 || controls_.paused()) {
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
        controls_.limit().Rebase(end, OperationsDone());
        pacer_.Resumed(end, g_fast_path.budget);
    }

    double ReadClock() override { return time_.Read(); }

    void Finish(const ProgramEnd& end) override {
        // The run is over: a recording ends with it, and the keys that act on the run do nothing.
        controls_.RunOver(NowNs());
        RefreshTitle(NowNs());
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
        if (controls_.paused())
            Hold();
    }

    // Holds the program while it is ahead of the schedule of its speed, answering the window
    // meanwhile: events, frames, the title. It waits in whole milliseconds, never past the
    // schedule; a lead shorter than the shortest hold is held at the next service point, which
    // comes within about a millisecond of the schedule.
    void KeepToSchedule() {
        const std::int64_t start = NowNs();
        const std::int64_t until = start + controls_.limit().HoldNs(start, OperationsDone());
        controls_.TakeScheduleChange();
        for (std::int64_t now = start;
             until - now >= SpeedLimit::kShortestHoldNs && !controls_.TakeScheduleChange() && !EndRequested();
             now = NowNs()) {
            host_took_time_ = true;
            std::int64_t wait = std::min<std::int64_t>(until - now, kMaxWaitMs * kMs);
            if (dirty_ || repaint_)
                wait = std::min(wait, std::max(pacer_.PresentInterval() - (now - last_present_), kMs));
            WaitEvents(static_cast<int>(wait / kMs));
            const std::int64_t after = NowNs();
            NoteChanges(after);
            if ((dirty_ || repaint_) && pacer_.FrameDue(after))
                PresentFrame(after);
            if (controls_.paused()) {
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
        while (controls_.paused() && !EndRequested()) {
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
        controls_.limit().Rebase(end, OperationsDone());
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
        case SDL_WINDOWEVENT: {
            const window::WindowChange change = shell_.Handle(event.window);
            quit_ = quit_ || change.close;
            repaint_ = repaint_ || change.repaint;
            if (change.display)
                UpdateRefreshRate();
            break;
        }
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
        case Action::ToggleFullscreen:
            shell_.ToggleFullscreen();
            repaint_ = true;
            break;
        default:
            if (controls_.Act(action, NowNs(), pacer_.rate() * 1e9))
                repaint_ = true;  // a recording begins with the screen as it is
            break;
        }
        RefreshTitle(NowNs());
    }

    void RefreshTitle(std::int64_t now) { controls_.RefreshTitle(window_, now); }
    int NoticeTimeoutMs(std::int64_t now) const { return controls_.WaitMs(now, kMaxWaitMs); }

    void UpdateRefreshRate() {
        const int hz = shell_.RefreshRate();
        pacer_.SetRefreshRate(hz > 0 ? hz : ServicePacer::kDefaultRefreshHz);
    }

    // Composes the frame (screen, cursor, failure line) and shows it. Every frame the window
    // shows passes through here, with its indices, palette and real delay.
    void PresentFrame(std::int64_t now) {
        const std::int64_t cpu_start = ProcessCpuNs();
        NoteChanges(now);
        presented_cursor_ = CursorShows(now - blink_epoch_);
        frame_.Compose(presented_cursor_, failure_line_);
        shell_.Showing({frame_.width(), frame_.height()});
        const int palette_size = PaletteRgb(palette_);
        presenter_->Show(frame_.indices(), frame_.width(), frame_.height(), palette_);

        const std::int64_t since = pacer_.Presented(now, std::min(NowNs() - now, ProcessCpuNs() - cpu_start));
        last_present_ = now;
        dirty_ = false;
        repaint_ = false;
        host_took_time_ = true;
        RecordPresentedFrame(frame_.indices(), frame_.width(), frame_.height());
        controls_.Presented(frame_.indices(), frame_.width(), frame_.height());
        if (g_observers.frame)
            g_observers.frame({frame_.indices(), frame_.width(), frame_.height(), &palette_, palette_size,
                               static_cast<double>(since) * 1e-9});
    }

    HostOptions options_;
    // Declared before the presenter, which must go before the window it draws into.
    window::WindowShell shell_;
    SDL_Window* window_ = nullptr;  // the shell's
    std::unique_ptr<window::WindowPresenter> presenter_;

    TimeOfDay time_;
    ServicePacer pacer_{kServiceIntervalNs};
    std::int64_t held_ns_ = 0;  // time the program was held for a key, a pause or an idle sleep

    window::WindowControls controls_;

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
