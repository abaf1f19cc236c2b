// The web host: a program compiled to WebAssembly, running in a browser page.
//
// The program keeps its blocking loops; the host hands the browser its turn only at the core's
// service points. Those come about every half millisecond of running time (the pacer tunes the
// budget to that); after a slice of a few milliseconds the host yields through Asyncify, which
// unwinds the program's stack, lets the page paint and deliver key events, and rewinds it
// again. Never at a Work service point (host.h): there it only asks the next empty key poll to
// yield. The yield is a MessageChannel message, which comes back at once (a timeout would be
// clamped to 4 ms); loops that only wait while the screen stands still sleep in timer slices
// instead, so that an idle page costs little CPU.
//
// Painting is the page's business (web/suite.js): on every animation frame it asks for the
// screen through web_render, while the program is suspended. Keys come through Emscripten's
// html5.h keyboard callbacks on the canvas "#screen", which also run while the program is
// suspended, so the key queue is never touched from two places at once.
//
// The bridge functions called below (Module.suiteBridge) are defined in web/module_pre.js.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "host.h"
#include "run_journal.h"
#include "screen_frame.h"
#include "service_pacer.h"
#include "time_of_day.h"

namespace console {

using namespace detail;

namespace {

// Running time between two service points, and between two yields to the browser.
constexpr std::int64_t kServiceIntervalNs = 500'000;
constexpr std::int64_t kSliceNs = 6'000'000;
// One sleep of a waiting loop, shorter than the clock's hundredth of a second.
constexpr int kIdleSleepMs = 4;
constexpr std::uint64_t kNoTarget = std::numeric_limits<std::uint64_t>::max();

const char* const kCanvas = "#screen";

// clang-format off
EM_ASYNC_JS(void, BridgeYield, (), { await Module.suiteBridge.yieldToBrowser(); });
EM_ASYNC_JS(void, BridgeSleep, (int ms), { await Module.suiteBridge.sleep(ms); });
EM_ASYNC_JS(void, BridgeWaitForKey, (), { await Module.suiteBridge.waitForKey(); });
EM_JS(void, BridgeKeyArrived, (), { Module.suiteBridge.keyArrived(); });
// clang-format on

std::int64_t NowNs() { return static_cast<std::int64_t>(emscripten_get_now() * 1e6); }

// A character key's code page 866 byte (ASCII only), the Enter/Backspace/Esc/Tab controls, or
// code 0 with the PC scan code for function and cursor keys; -1 for keys the programs never see.
int KeyCodeOf(const EmscriptenKeyboardEvent& event) {
    if (event.ctrlKey || event.altKey || event.metaKey)
        return -1;  // browser shortcuts stay the browser's
    const std::string_view key = event.key;
    if (key.size() == 1) {
        const auto c = static_cast<unsigned char>(key[0]);
        return c >= 32 && c < 127 ? c : -1;
    }
    struct Named {
        std::string_view name;
        int code;
    };
    static constexpr std::array<Named, 27> kNamed{{
        {"Enter", 13},         {"Backspace", 8},         {"Escape", 27},
        {"Tab", 9},            {"F1", kExtended | 59},   {"F2", kExtended | 60},
        {"F3", kExtended | 61}, {"F4", kExtended | 62},  {"F5", kExtended | 63},
        {"F6", kExtended | 64}, {"F7", kExtended | 65},  {"F8", kExtended | 66},
        {"F9", kExtended | 67}, {"F10", kExtended | 68}, {"F11", kExtended | 133},
        {"F12", kExtended | 134}, {"Home", kExtended | 71}, {"ArrowUp", kExtended | 72},
        {"PageUp", kExtended | 73}, {"ArrowLeft", kExtended | 75}, {"ArrowRight", kExtended | 77},
        {"End", kExtended | 79}, {"ArrowDown", kExtended | 80}, {"PageDown", kExtended | 81},
        {"Insert", kExtended | 82}, {"Delete", kExtended | 83}, {"Esc", 27},
    }};
    for (const Named& named : kNamed)
        if (named.name == key)
            return named.code;
    return -1;
}

class WebHost;
WebHost* g_web_host = nullptr;

class WebHost final : public Host {
public:
    explicit WebHost(const HostOptions& options) : time_(options) { g_web_host = this; }

    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    ~WebHost() override {
        emscripten_set_keydown_callback(kCanvas, nullptr, EM_FALSE, nullptr);
        g_web_host = nullptr;
    }

    void Start() override {
        emscripten_set_keydown_callback(kCanvas, this, EM_FALSE, &WebHost::OnKeyDown);
        const std::int64_t now = NowNs();
        slice_start_ = now;
        pacer_.ScreenChanged(now);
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
        if (ScreenChanged())
            pacer_.ScreenChanged(now);
        CheckMark(now);
        const bool still = pacer_.Idle(now);
        if (where == ServicePoint::Work) {
            // No yield here (host.h). When the slice is over, the next empty key poll yields
            // instead; so does any other service point that finds the budget spent meanwhile.
            if (now - slice_start_ >= kSliceNs)
                yield_due_ = true;
            sleep_due_ = still;
            Arm(budget, now);
            return;
        }
        // A poll that finds a key waiting is about to take it: no sleep there.
        const bool waiting = where == ServicePoint::Clock || (where == ServicePoint::Poll && KeysWaiting() == 0);
        if (still && waiting) {
            // A loop that waits on the keys or the clock: sleep, then look again briefly.
            BridgeSleep(kIdleSleepMs);
            now = Resumed();
            Arm(pacer_.IdleRunBudget(budget), now);
            return;
        }
        if (yield_due_ || now - slice_start_ >= kSliceNs) {
            BridgeYield();
            now = Resumed();
        }
        // A computing loop is never slowed down; a waiting loop that happened to spend its
        // budget on drawing (a notice written again and again) sleeps at its next empty poll.
        sleep_due_ = still;
        Arm(budget, now);
    }

    void WaitForKey() override {
        JournalWait();
        std::int64_t now = NowNs();
        while (KeysWaiting() == 0) {
            if (stop_requested_)
                throw ProgramEnd(kExitNormal, "");
            BridgeWaitForKey();
            now = Resumed();
        }
        Arm(pacer_.budget(), now);
    }

    double ReadClock() override { return time_.Read(); }

    // The screen as RGBA for the page, or nullptr when it shows what it showed last time.
    const std::uint8_t* Render(bool force) {
        const std::int64_t now = NowNs();
        const bool blink_on = CursorShows(now);
        const ScreenSize size = DisplaySize();
        const bool changed = ScreenChanged();
        if (!force && !changed && blink_on == shown_blink_ && size.width == frame_.width() &&
            size.height == frame_.height())
            return nullptr;
        if (changed)
            pacer_.ScreenChanged(now);
        ClearScreenChanged();
        shown_blink_ = blink_on;
        frame_.Compose(blink_on);
        std::array<std::uint8_t, 256 * 3> palette{};
        PaletteRgb(palette);
        std::array<std::uint32_t, 256> rgba{};
        for (int i = 0; i < 256; ++i)
            rgba[i] = palette[i * 3] | (palette[i * 3 + 1] << 8) | (palette[i * 3 + 2] << 16) | 0xFF000000u;
        rgba_.resize(frame_.size());
        std::transform(frame_.indices(), frame_.indices() + frame_.size(), rgba_.begin(),
                       [&](std::uint8_t i) { return rgba[i]; });
        return reinterpret_cast<const std::uint8_t*>(rgba_.data());
    }

    int shown_width() const { return frame_.width(); }
    int shown_height() const { return frame_.height(); }

    // Records the time at which the empty polls first reach target.
    void MarkAtPolls(std::uint64_t target) {
        mark_target_ = target;
        mark_time_ = -1;
        if (EmptyPolls() >= target)
            mark_time_ = emscripten_get_now();
        else
            g_fast_path.poll_target = target;
    }
    double mark_time() const { return mark_time_; }

    // The page asks the run to end, as when a window is closed, so that its files (a journal)
    // are complete.
    void RequestStop() {
        stop_requested_ = true;
        BridgeKeyArrived();
    }

private:
    static EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* event, void*) {
        const int code = KeyCodeOf(*event);
        if (code < 0)
            return EM_FALSE;
        PushKey(static_cast<KeyCode>(code));
        BridgeKeyArrived();
        return EM_TRUE;  // no scrolling on Space, no going back on Backspace
    }

    // The program goes on with budget; the host's turn also comes at the next empty poll when
    // it is to yield or sleep there, or at the poll the benchmark's mark waits for.
    void Arm(std::int64_t budget, std::int64_t now) {
        budget = JournalBudget(budget);
        ArmBudget(budget);
        pacer_.Resumed(now, budget);
        std::uint64_t target = mark_time_ < 0 && mark_target_ != kNoTarget ? mark_target_ : kNoTarget;
        if (yield_due_ || sleep_due_)
            target = std::min<std::uint64_t>(target, EmptyPolls());  // the next empty poll
        g_fast_path.poll_target = target;
    }

    // After the browser had its turn: the slice and the running time start again.
    std::int64_t Resumed() {
        yield_due_ = sleep_due_ = false;
        slice_start_ = NowNs();
        return slice_start_;
    }

    void CheckMark(std::int64_t now) {
        if (mark_target_ != kNoTarget && mark_time_ < 0 && EmptyPolls() >= mark_target_)
            mark_time_ = static_cast<double>(now) / 1e6;
    }

    TimeOfDay time_;
    ServicePacer pacer_{kServiceIntervalNs};
    std::int64_t slice_start_ = 0;
    bool stop_requested_ = false;
    bool yield_due_ = false;  // the slice ended at a work point
    bool sleep_due_ = false;  // the screen stood still at a work point

    std::uint64_t mark_target_ = kNoTarget;
    double mark_time_ = -1;

    ScreenFrame frame_;
    std::vector<std::uint32_t> rgba_;
    bool shown_blink_ = false;
};

}  // namespace

std::unique_ptr<Host> CreateWebHost(const HostOptions& options, std::string&) {
    return std::make_unique<WebHost>(options);
}

}  // namespace console

// The page's side: painting and the hooks that tests and the benchmark read.
extern "C" {

EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_render(int force) {
    return console::g_web_host ? console::g_web_host->Render(force != 0) : nullptr;
}
EMSCRIPTEN_KEEPALIVE int web_width() { return console::g_web_host ? console::g_web_host->shown_width() : 0; }
EMSCRIPTEN_KEEPALIVE int web_height() { return console::g_web_host ? console::g_web_host->shown_height() : 0; }
EMSCRIPTEN_KEEPALIVE double web_empty_polls() {
    return static_cast<double>(console::detail::EmptyPolls());
}
EMSCRIPTEN_KEEPALIVE int web_mode() { return static_cast<int>(console::detail::g_state.mode); }
EMSCRIPTEN_KEEPALIVE int web_input_active() { return console::detail::g_state.input_active ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int web_keys_queued() { return static_cast<int>(console::detail::KeysWaiting()); }
EMSCRIPTEN_KEEPALIVE void web_mark_at_polls(double target) {
    if (console::g_web_host)
        console::g_web_host->MarkAtPolls(static_cast<std::uint64_t>(target));
}
// Ends the run at its next service point or while it waits for a key, with status 0: what the
// page calls to stop a run whose journal it wants whole.
EMSCRIPTEN_KEEPALIVE void web_stop() {
    if (console::g_web_host)
        console::g_web_host->RequestStop();
}
EMSCRIPTEN_KEEPALIVE double web_mark_time() {
    return console::g_web_host ? console::g_web_host->mark_time() : -1;
}
}
