// The web back-end: a program compiled to WebAssembly, running in a Web Worker of its own that
// the page starts for each run (web/worker.js).
//
// The page's thread never runs program code. It paints the frames posted from here, maps the
// keys and sends them, sends the controls (speed, pause, recording), and ends a run by
// terminating its worker, whatever the program is doing. Posting a message does not suspend
// the program, so frames go out from every service point, Work points included, at the
// display's rate: however long a stretch of pure computation, the page shows it as it grows.
//
// The page's messages are taken only when the worker's event loop runs, which needs the
// program suspended: through Asyncify, its stack is unwound, the loop runs, and the stack is
// rewound. That happens at the service points that may suspend, never at a Work one
// (core/service.h): this back-end says it cannot suspend there, and the run (run/scheduler.h)
// asks for its next turn at the next empty key poll, library operation or clock reading
// instead when the slice of running time is over, or a pause or the speed limit wants the
// program held. So those are kept at those points: the programs' point loops are not
// instrumented for suspending. The page's messages become calls on the run's controls.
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

#include "capture/recorder.h"
#include "hosts/backend.h"
#include "hosts/screen_frame.h"
#include "run/run.h"

namespace console {

using namespace detail;

namespace {

// How often the page hears the run's counts when no frame carries them.
constexpr std::int64_t kStatusIntervalNs = 100'000'000;

// clang-format off
EM_ASYNC_JS(void, BridgeYield, (), { await Module.suiteBridge.yieldToWorker(); });
EM_ASYNC_JS(void, BridgeSleep, (double ms), { await Module.suiteBridge.sleep(ms); });
EM_ASYNC_JS(void, BridgeWaitForMessage, (), { await Module.suiteBridge.waitForMessage(); });
EM_JS(void, BridgeHostStarted, (void* context), { Module.suiteBridge.hostStarted(context); });
EM_JS(void, BridgePostFrame, (const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette,
                              int colours, int cursor_x, int cursor_y, int cursor_width, int cursor_height,
                              int cursor_colour, double blink_ms), {
  Module.suiteBridge.postFrame(HEAPU8.slice(pixels, pixels + width * height), width, height,
                               HEAPU8.slice(palette, palette + colours * 3),
                               cursor_width > 0 ? { x: cursor_x, y: cursor_y, width: cursor_width,
                                                    height: cursor_height, colour: cursor_colour,
                                                    blinkMs: blink_ms } : null);
});
EM_JS(void, BridgePostStatus, (double ops, double polls, double position, int mode, int input, int keys,
                               int paused, double mark), {
  Module.suiteBridge.postStatus({ ops: ops, empty_polls: polls, position: position, mode: mode,
                                  input_active: input, keys_queued: keys, paused: paused, mark: mark });
});
EM_JS(void, BridgePostRecording, (const std::uint8_t* bytes, double size), {
  Module.suiteBridge.postRecording(HEAPU8.slice(bytes, bytes + size));
});
EM_JS(void, BridgePostJournal, (const char* text, double size), {
  Module.suiteBridge.postJournal(UTF8ToString(text, size));
});
EM_JS(void, BridgePostSettings, (double speed, const char* speed_text, int square, int fit,
                                 const char* poll_word, int journal_pace), {
  Module.suiteBridge.postSettings({ speed: speed, speedText: UTF8ToString(speed_text),
                                    square: square !== 0, fit: fit !== 0,
                                    pollWord: UTF8ToString(poll_word), journalPace: journal_pace !== 0 });
});
// clang-format on

std::int64_t NowNs() {
    return static_cast<std::int64_t>(emscripten_get_now() * 1e6);
}

BackendTraits WebTraits() {
    BackendTraits traits;
    // Running time between two service points, and at most between two turns of the worker's
    // event loop.
    traits.service_interval_ns = 500'000;
    traits.takes_input = true;
    traits.suspends_at_work = false;
    traits.pump_interval_ns = 8'000'000;
    // One sleep of a waiting loop, shorter than the clock's hundredth of a second.
    traits.idle_sleep_ns = 4'000'000;
    traits.longest_wait_ns = 100'000'000;
    traits.shows_last_frame = true;
    return traits;
}

class WebBackend final : public Backend, public UserRecording {
public:
    explicit WebBackend(Run& run) : Backend(WebTraits()), run_(run) { run_.SetRecordingTarget(this); }
    ~WebBackend() override { run_.SetRecordingTarget(nullptr); }

    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    std::int64_t Now() override { return NowNs(); }

    void Start() override {
        PostSettings();
        // The keys typed so far and the page's controls come in here; the page's calls from
        // now on carry this back-end.
        BridgeHostStarted(this);
    }

    // The worker's event loop runs (the page's messages are taken): at once after its other
    // tasks, until a message or timeout_ns, or until a message.
    void Pump(std::int64_t timeout_ns) override {
        if (timeout_ns == 0)
            BridgeYield();
        else if (timeout_ns == kUntilEvent)
            BridgeWaitForMessage();
        else
            BridgeSleep(static_cast<double>(timeout_ns) / 1e6);
    }

    ShownFrame Present(std::int64_t now, std::string_view failure_line) override {
        const std::int64_t start = NowNs();
        frame_.Compose(false, failure_line);
        std::array<std::uint8_t, 256 * 3> palette{};
        const int colours = PaletteRgb(palette);
        const std::optional<CursorBar> cursor = failure_line.empty() ? PromptCursor() : std::nullopt;
        const CursorBar bar = cursor.value_or(CursorBar{0, 0, 0, 0, 0});
        BridgePostFrame(frame_.indices(), frame_.width(), frame_.height(), palette.data(), colours, bar.x,
                        bar.y, bar.width, bar.height, bar.colour, static_cast<double>(kCursorBlinkNs) / 1e6);
        const std::int64_t cost = NowNs() - start;
        PostStatus(now);
        return {frame_.indices(), frame_.width(), frame_.height(), cost};
    }

    // Counts never run ahead of the screen: a frame of every change so far goes before them.
    bool FrameOverdue(std::int64_t now) const override { return now - last_status_ >= kStatusIntervalNs; }

    void Turn(std::int64_t now) override {
        if (now - last_status_ >= kStatusIntervalNs || run_.controls().mark_time_ms() != posted_mark_)
            PostStatus(now);
    }

    void Held(bool held, std::int64_t now) override {
        held_ = held;
        PostStatus(now);
    }

    // The journal the run wrote (--journal), committed by now, goes to the page: the worker's
    // files are seen by nobody else.
    void Finish(const ProgramEnd&, bool) override {
        std::string text;
        if (run_.WrittenJournal(text))
            BridgePostJournal(text.data(), static_cast<double>(text.size()));
    }

    // ---- The page's recording, into memory, offered to the page when it stops.
    bool Begin() override {
        recording_.clear();
        recorder_ = std::make_unique<GifRecorder>();
        std::string unused;
        recorder_->Begin(recording_, run_.user_record_settings(), unused);  // into memory: nothing can fail
        return true;
    }
    // A recording's coding is the program's time, not the display's: it never thins the frames
    // the page shows.
    void Presented(const std::uint8_t* indices, int width, int height) override {
        recorder_->Presented(indices, width, height);
    }
    void End() override {
        recorder_->Finish();
        recorder_.reset();
        BridgePostRecording(recording_.data(), static_cast<double>(recording_.size()));
        recording_.clear();
        recording_.shrink_to_fit();
    }

    // ---- The page's messages, taken while the program is suspended.
    void Key(int code) {
        if (code > 0 && code <= 0x1FF)
            run_.Key(static_cast<KeyCode>(code));
    }

    void SetSpeed(std::uint64_t speed) {
        run_.SetSpeed(speed);
        PostSettings();
    }

    // The window's speed keys: halve, double, full.
    static constexpr int kSlower = 0, kFaster = 1;
    void SpeedKey(int key) {
        run_.PressSpeedKey(key == kSlower   ? Run::SpeedKey::Slower
                           : key == kFaster ? Run::SpeedKey::Faster
                                            : Run::SpeedKey::Full);
        PostSettings();
    }

    // A replay at its journal's pace again.
    void FollowJournalPace() {
        run_.FollowJournalPace();
        PostSettings();
    }

    // On to the next key poll (or hundred), paused there.
    void Step(bool by_hundred) {
        run_.Step(by_hundred);
        PostStatus(NowNs());
    }

    Run& run() { return run_; }

private:
    void PostStatus(std::int64_t now) {
        last_status_ = now;
        posted_mark_ = run_.controls().mark_time_ms();
        BridgePostStatus(static_cast<double>(OperationsDone()), static_cast<double>(EmptyPolls()),
                         static_cast<double>(run_.position()), static_cast<int>(g_state.mode),
                         g_state.input_active ? 1 : 0, static_cast<int>(KeysWaiting()), held_ ? 1 : 0,
                         posted_mark_);
    }

    void PostSettings() {
        const std::uint64_t speed = run_.controls().limit().speed();
        BridgePostSettings(static_cast<double>(speed), SpeedText(speed).c_str(),
                           run_.options().aspect == Aspect::Square ? 1 : 0, run_.options().fit ? 1 : 0,
                           run_.options().poll_word.c_str(), run_.journal_paced() ? 1 : 0);
    }

    Run& run_;
    std::int64_t last_status_ = 0;
    double posted_mark_ = -1;
    bool held_ = false;  // paused, and held where it is

    ScreenFrame frame_;
    std::unique_ptr<GifRecorder> recorder_;
    std::vector<std::uint8_t> recording_;
};

}  // namespace

// The options refuse --snapshot and --record here: a worker's files would stay in its memory,
// where nobody sees them.
std::unique_ptr<Backend> CreateWebBackend(Run& run, std::string&) {
    return std::make_unique<WebBackend>(run);
}

}  // namespace console

// What web/worker.js calls when a message from the page comes, while the program is suspended:
// each call carries the back-end the run handed to the worker when it started.
namespace {
console::WebBackend& Backend(void* context) {
    return *static_cast<console::WebBackend*>(context);
}
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_key(void* context, int code) {
    Backend(context).Key(code);
}
EMSCRIPTEN_KEEPALIVE void web_set_speed(void* context, double speed) {
    if (speed >= 0)
        Backend(context).SetSpeed(
            static_cast<std::uint64_t>(std::min(speed, static_cast<double>(console::kMaxSpeed))));
}
EMSCRIPTEN_KEEPALIVE void web_speed_key(void* context, int key) {
    Backend(context).SpeedKey(key);
}
EMSCRIPTEN_KEEPALIVE void web_follow_journal_pace(void* context) {
    Backend(context).FollowJournalPace();
}
EMSCRIPTEN_KEEPALIVE void web_step(void* context, int by_hundred) {
    Backend(context).Step(by_hundred != 0);
}
EMSCRIPTEN_KEEPALIVE void web_set_paused(void* context, int paused) {
    Backend(context).run().SetPaused(paused != 0);
}
EMSCRIPTEN_KEEPALIVE void web_set_recording(void* context, int on) {
    Backend(context).run().SetRecording(on != 0);
}
// Ends the run, as a closed window does, at its next service point or in its wait for a key:
// a run the page stops this way has its journal complete.
EMSCRIPTEN_KEEPALIVE void web_stop(void* context) {
    Backend(context).run().RequestStop();
}
// For the benchmark and the tests: the time at which the empty polls first reach target, and
// with hold, the program paused there.
EMSCRIPTEN_KEEPALIVE void web_mark_at_polls(void* context, double target, int hold) {
    Backend(context).run().MarkAtPolls(static_cast<std::uint64_t>(target), hold != 0);
}
}
