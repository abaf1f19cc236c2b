// The web host: a program compiled to WebAssembly, running in a Web Worker of its own that the
// page starts for each run (web/worker.js).
//
// The page's thread never runs program code. It paints the frames posted from here, maps the
// keys and sends them, sends the controls (speed, pause, recording), and ends a run by
// terminating its worker, whatever the program is doing. Posting a message does not suspend
// the program, so frames go out from every service point, Work points included, at the
// display's rate: however long a stretch of pure computation, the page shows it as it grows.
//
// The page's messages are taken only when the worker's event loop runs, which needs the
// program suspended: through Asyncify, its stack is unwound, the loop runs, and the stack is
// rewound. That happens at the service points that may suspend, never at a Work one (host.h):
// when the slice of running time is over there, the host asks for the next empty key poll,
// library operation or clock reading instead. So a pause or a speed limit is kept at those
// points: the programs' point loops are not instrumented for suspending.
//
// The bridge functions called below (Module.suiteBridge) are defined in web/module_pre.js.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "hosts/host.h"
#include "run/input_file.h"
#include "capture/recorder.h"
#include "run/run_journal.h"
#include "hosts/screen_frame.h"
#include "run/service_pacer.h"
#include "run/time_of_day.h"

namespace console {

using namespace detail;

namespace {

// Running time between two service points, and between two turns of the worker's event loop.
constexpr std::int64_t kServiceIntervalNs = 500'000;
constexpr std::int64_t kSliceNs = 8'000'000;
// One sleep of a waiting loop, shorter than the clock's hundredth of a second.
constexpr int kIdleSleepMs = 4;
// How often the page hears the run's counts when no frame carries them.
constexpr std::int64_t kStatusIntervalNs = 100'000'000;
constexpr std::uint64_t kNoTarget = std::numeric_limits<std::uint64_t>::max();

// clang-format off
EM_ASYNC_JS(void, BridgeYield, (), { await Module.suiteBridge.yieldToWorker(); });
EM_ASYNC_JS(void, BridgeSleep, (double ms), { await Module.suiteBridge.sleep(ms); });
EM_ASYNC_JS(void, BridgeWaitForMessage, (), { await Module.suiteBridge.waitForMessage(); });
EM_JS(void, BridgeHostStarted, (), { Module.suiteBridge.hostStarted(); });
EM_JS(void, BridgePostFrame, (const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette,
                              int colours, int cursor_x, int cursor_y, int cursor_width, int cursor_height,
                              int cursor_colour, double blink_ms), {
  Module.suiteBridge.postFrame(HEAPU8.slice(pixels, pixels + width * height), width, height,
                               HEAPU8.slice(palette, palette + colours * 3),
                               cursor_width > 0 ? { x: cursor_x, y: cursor_y, width: cursor_width,
                                                    height: cursor_height, colour: cursor_colour,
                                                    blinkMs: blink_ms } : null);
});
EM_JS(void, BridgePostStatus, (double ops, double polls, int mode, int input, int keys, int paused,
                               double mark), {
  Module.suiteBridge.postStatus({ ops: ops, empty_polls: polls, mode: mode, input_active: input,
                                  keys_queued: keys, paused: paused, mark: mark });
});
EM_JS(void, BridgePostRecording, (const std::uint8_t* bytes, double size), {
  Module.suiteBridge.postRecording(HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, BridgePostJournal, (const char* text, double size), {
  Module.suiteBridge.postJournal(UTF8ToString(text, size));
});
EM_JS(void, BridgePostSettings, (double speed, const char* speed_text, int square), {
  Module.suiteBridge.postSettings({ speed: speed, speedText: UTF8ToString(speed_text),
                                    square: square !== 0 });
});
// clang-format on

std::int64_t NowNs() { return static_cast<std::int64_t>(emscripten_get_now() * 1e6); }

class WebHost;
WebHost* g_web_host = nullptr;

class WebHost final : public Host {
public:
    explicit WebHost(const HostOptions& options) : options_(options), time_(options), limit_(options.speed) {
        g_web_host = this;
    }

    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    ~WebHost() override { g_web_host = nullptr; }

    void Start() override {
        const std::int64_t now = NowNs();
        slice_start_ = now;
        pacer_.ScreenChanged(now);
        limit_.Rebase(now, OperationsDone());
        PostSettings();
        // The keys typed so far and the page's controls come in here.
        BridgeHostStarted();
        JournalTurn();
        Arm(ServicePacer::kFirstBudget, now);
    }

    void Service(ServicePoint where) override {
        // The page's stop ends the run here, before this turn queues any key, as a closed
        // window does.
        if (stop_requested_) {
            EndRunAt(where, kExitNormal, "");
            return;
        }
        JournalTurn();
        std::int64_t now = NowNs();
        const std::int64_t budget = pacer_.NextBudget(now, g_fast_path.budget);
        // The mark is reached at the poll it waits for, as a key script's barrier.
        if (where == ServicePoint::Poll && mark_target_ != kNoTarget && mark_time_ < 0 &&
            EmptyPolls() >= mark_target_)
            ReachMark(now);
        Observe(now);
        speed_keys_.Measure(now - held_ns_, OperationsDone());
        const bool still = pacer_.Idle(now);
        const bool slice_over = now - slice_start_ >= kSliceNs;
        if (where == ServicePoint::Work) {
            // No suspending here (host.h): the next point that can suspend takes the turn.
            if (slice_over || paused_ || limit_.HoldNs(now, OperationsDone()) >= SpeedLimit::kShortestHoldNs)
                turn_due_ = true;
            sleep_due_ = still;
            Arm(budget, now);
            return;
        }
        bool suspended = false;
        for (;;) {
            // A stop asked for meanwhile ends the run at the next service point (see Arm).
            if (stop_requested_) {
                break;
            } else if (paused_) {
                HoldWhilePaused(now);
            } else if (const std::int64_t hold = limit_.HoldNs(now, OperationsDone());
                       hold >= SpeedLimit::kShortestHoldNs) {
                // Held by the speed limit; a message from the page ends the sleep early.
                if (ScreenChanged() && hold >= pacer_.PresentInterval())
                    PostFrame(now);
                BridgeSleep(static_cast<double>(hold) / 1e6);
            } else {
                break;
            }
            now = Resumed();
            Observe(now);
            suspended = true;
        }
        // A poll that finds a key waiting is about to take it: no sleep there.
        const bool waiting =
            where == ServicePoint::Clock || (where == ServicePoint::Poll && KeysWaiting() == 0);
        if (!suspended && still && waiting) {
            // A loop that waits on the keys or the clock: sleep, then look again briefly.
            BridgeSleep(kIdleSleepMs);
            now = Resumed();
            Arm(pacer_.IdleRunBudget(budget), now);
            return;
        }
        if (!suspended && (turn_due_ || slice_over)) {
            BridgeYield();
            now = Resumed();
        }
        // A computing loop is never slowed down; a waiting loop that happened to spend its
        // budget on drawing (a notice written again and again) sleeps at its next empty poll.
        sleep_due_ = still && !suspended;
        Arm(budget, now);
    }

    void WaitForKey() override {
        JournalWait();
        std::int64_t now = NowNs();
        Observe(now);
        if (ScreenChanged())
            PostFrame(now);
        PostStatus(now);
        const std::int64_t waited = now;
        while (paused_ || KeysWaiting() == 0) {
            // A stop comes once the program has taken the keys that came before it.
            if (stop_requested_) {
                if (KeysWaiting() == 0)
                    throw ProgramEnd(kExitNormal, "");
                break;
            }
            if (paused_)
                HoldWhilePaused(now);
            else
                BridgeWaitForMessage();
            now = Resumed();
        }
        held_ns_ += now - waited;
        limit_.Rebase(now, OperationsDone());
        Arm(pacer_.budget(), now);
    }

    double ReadClock() override { return time_.Read(); }

    // The screen as the run left it, with a failure's message on the last text row as the
    // window shows it; a recording in progress ends with it and is offered to the page.
    void Finish(const ProgramEnd& end) override {
        const std::int64_t now = NowNs();
        PostFrame(now, end.status() == kExitFailure ? std::string_view(end.message()) : std::string_view());
        if (recorder_)
            StopRecording();
        PostJournal();
    }

    // ---- The page's messages, taken while the program is suspended.
    void Key(int code) {
        if (code > 0 && code <= 0x1FF)
            PushKey(static_cast<KeyCode>(code));
    }

    void SetSpeed(std::uint64_t speed) {
        if (speed != limit_.speed())
            limit_.Set(speed, NowNs(), OperationsDone());
        PostSettings();
    }

    // The window's speed keys: halve, double, full.
    static constexpr int kSlower = 0, kFaster = 1;
    void SpeedKey(int key) {
        switch (key) {
        case kSlower: SetSpeed(speed_keys_.Slower(limit_.speed())); break;
        case kFaster: SetSpeed(speed_keys_.Faster(limit_.speed(), pacer_.rate() * 1e9)); break;
        default:
            SetSpeed(kFullSpeed);
            break;
        }
    }

    // The program is held at its next point that can suspend (the page hears when it is).
    void SetPaused(bool paused) { paused_ = paused; }

    // Ends the run, as a closed window does, at its next service point or in its wait for a
    // key: a run the page stops this way has its journal complete.
    void RequestStop() { stop_requested_ = true; }

    void SetRecording(bool on) {
        if (on && !recorder_) {
            recording_.clear();
            recorder_ = std::make_unique<GifRecorder>();
            std::string unused;
            recorder_->Begin(recording_, options_, unused);  // into memory: nothing can fail
        } else if (!on && recorder_) {
            StopRecording();
        }
    }

    // For the benchmark and the tests: the time at which the empty polls first reach target,
    // and with hold, the program paused there.
    void MarkAtPolls(std::uint64_t target, bool hold) {
        mark_target_ = target;
        mark_hold_ = hold;
        mark_time_ = -1;
        if (EmptyPolls() >= target)
            ReachMark(NowNs());
        else
            g_fast_path.poll_target = std::min(g_fast_path.poll_target, target);
    }

private:
    // The screen's changes, and the frames and counts the page is due. Counts never run ahead
    // of the screen: a frame of every change so far goes before them.
    void Observe(std::int64_t now) {
        if (!ScreenChanged()) {
            if (now - last_status_ >= kStatusIntervalNs)
                PostStatus(now);
            return;
        }
        pacer_.ScreenChanged(now);
        if (pacer_.FrameDue(now) || now - last_status_ >= kStatusIntervalNs)
            PostFrame(now);
    }

    void ReachMark(std::int64_t now) {
        mark_time_ = static_cast<double>(now) / 1e6;
        if (mark_hold_)
            paused_ = true;
        PostStatus(now);
    }

    // The program is held where it is; the page's messages still come in (keys are queued).
    void HoldWhilePaused(std::int64_t now) {
        held_ = true;
        if (ScreenChanged())
            PostFrame(now);
        else
            PostStatus(now);
        while (paused_ && !stop_requested_)
            BridgeWaitForMessage();
        held_ = false;
        const std::int64_t resumed = NowNs();
        held_ns_ += resumed - now;
        limit_.Rebase(resumed, OperationsDone());
        PostStatus(resumed);
    }

    void PostFrame(std::int64_t now, std::string_view failure_line = {}) {
        const std::int64_t start = NowNs();
        ClearScreenChanged();
        frame_.Compose(false, failure_line);
        std::array<std::uint8_t, 256 * 3> palette{};
        const int colours = PaletteRgb(palette);
        const std::optional<CursorBar> cursor = failure_line.empty() ? PromptCursor() : std::nullopt;
        const CursorBar bar = cursor.value_or(CursorBar{0, 0, 0, 0, 0});
        BridgePostFrame(frame_.indices(), frame_.width(), frame_.height(), palette.data(), colours, bar.x,
                        bar.y, bar.width, bar.height, bar.colour, static_cast<double>(kCursorBlinkNs) / 1e6);
        pacer_.Presented(now, NowNs() - start);
        // A recording's coding is the program's time, not the display's: it never thins the
        // frames the page shows.
        if (recorder_)
            recorder_->Presented(frame_.indices(), frame_.width(), frame_.height());
        PostStatus(now);
    }

    void PostStatus(std::int64_t now) {
        last_status_ = now;
        BridgePostStatus(static_cast<double>(OperationsDone()), static_cast<double>(EmptyPolls()),
                         static_cast<int>(g_state.mode), g_state.input_active ? 1 : 0,
                         static_cast<int>(KeysWaiting()), held_ ? 1 : 0, mark_time_);
    }

    void PostSettings() {
        BridgePostSettings(static_cast<double>(limit_.speed()), SpeedText(limit_.speed()).c_str(),
                           options_.aspect == Aspect::Square ? 1 : 0);
    }

    // The journal the run wrote (--journal), committed by now, goes to the page: the worker's
    // files are seen by nobody else.
    void PostJournal() {
        if (options_.journal_path.empty())
            return;
        std::string text;
        int why = 0;
        if (ReadInputFile(options_.journal_path, kMaxJournalBytes, text, why) == InputRead::Ok)
            BridgePostJournal(text.data(), static_cast<double>(text.size()));
    }

    void StopRecording() {
        recorder_->Finish();
        recorder_.reset();
        BridgePostRecording(recording_.data(), static_cast<double>(recording_.size()));
        recording_.clear();
        recording_.shrink_to_fit();
    }

    // The program goes on with budget (no more than the speed limit's step); the host's turn
    // also comes at the next empty poll, library operation or clock reading when it is due
    // there, or at the poll the mark waits for.
    void Arm(std::int64_t budget, std::int64_t now) {
        budget = JournalBudget(stop_requested_ ? 0 : std::min(budget, limit_.Budget()));
        ArmBudget(budget);
        pacer_.Resumed(now, budget);
        std::uint64_t target = mark_time_ < 0 ? mark_target_ : kNoTarget;
        if (turn_due_ || sleep_due_)
            target = std::min<std::uint64_t>(target, EmptyPolls());  // the next empty poll
        g_fast_path.poll_target = target;
        g_state.service_wanted = turn_due_;
    }

    // After the worker's event loop had its turn: the slice and the running time start again.
    std::int64_t Resumed() {
        turn_due_ = sleep_due_ = false;
        slice_start_ = NowNs();
        return slice_start_;
    }

    HostOptions options_;
    TimeOfDay time_;
    ServicePacer pacer_{kServiceIntervalNs};
    SpeedLimit limit_;
    SpeedKeys speed_keys_;
    std::int64_t held_ns_ = 0;  // time the program was held for a key or a pause
    std::int64_t slice_start_ = 0;
    std::int64_t last_status_ = 0;
    bool turn_due_ = false;   // a Work point found the turn due (the slice, a pause, the pace)
    bool sleep_due_ = false;  // the screen stood still at a Work point
    bool paused_ = false;
    bool held_ = false;  // paused, and held where it is
    bool stop_requested_ = false;

    std::uint64_t mark_target_ = kNoTarget;
    bool mark_hold_ = false;
    double mark_time_ = -1;

    ScreenFrame frame_;
    std::unique_ptr<GifRecorder> recorder_;
    std::vector<std::uint8_t> recording_;
};

}  // namespace

// The options refuse --snapshot and --record here: a worker's files would stay in its memory,
// where nobody sees them.
std::unique_ptr<Host> CreateWebHost(const HostOptions& options, std::string&) {
    return std::make_unique<WebHost>(options);
}

}  // namespace console

// What web/worker.js calls when a message from the page comes, while the program is suspended.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_key(int code) {
    if (console::g_web_host)
        console::g_web_host->Key(code);
}
EMSCRIPTEN_KEEPALIVE void web_set_speed(double speed) {
    if (console::g_web_host && speed >= 0)
        console::g_web_host->SetSpeed(
            static_cast<std::uint64_t>(std::min(speed, static_cast<double>(console::kMaxSpeed))));
}
EMSCRIPTEN_KEEPALIVE void web_speed_key(int key) {
    if (console::g_web_host)
        console::g_web_host->SpeedKey(key);
}
EMSCRIPTEN_KEEPALIVE void web_set_paused(int paused) {
    if (console::g_web_host)
        console::g_web_host->SetPaused(paused != 0);
}
EMSCRIPTEN_KEEPALIVE void web_set_recording(int on) {
    if (console::g_web_host)
        console::g_web_host->SetRecording(on != 0);
}
EMSCRIPTEN_KEEPALIVE void web_stop() {
    if (console::g_web_host)
        console::g_web_host->RequestStop();
}
EMSCRIPTEN_KEEPALIVE void web_mark_at_polls(double target, int hold) {
    if (console::g_web_host)
        console::g_web_host->MarkAtPolls(static_cast<std::uint64_t>(target), hold != 0);
}
}
