// The SDL2 window host: presents the console's screen in a window, feeds the keys the window
// receives into the key queue, and keeps the window responsive from the program's own thread.
//
// The program never hands control to the host; the host runs only at the core's service
// points. The pacer arms the budget so that they come about once a millisecond of wall time
// whatever the program does, and each one pumps the window's events and presents when a frame
// is due. Loops that only wait (polling the keyboard or the clock
// while nothing on the screen changes) are put to sleep in short slices.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "host.h"
#include "presentation_geometry.h"
#include "recorder.h"
#include "screen_frame.h"
#include "service_pacer.h"
#include "termination_signals.h"
#include "text_input.h"
#include "time_of_day.h"
#include "window_host.h"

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

// The PC scan code of a key that has no character, or 0.
int ExtendedScanCode(const SDL_Keysym& key) {
    const SDL_Scancode sc = key.scancode;
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
        return 59 + (sc - SDL_SCANCODE_F1);
    switch (sc) {
    case SDL_SCANCODE_F11: return 133;
    case SDL_SCANCODE_F12: return 134;
    case SDL_SCANCODE_HOME: return 71;
    case SDL_SCANCODE_UP: return 72;
    case SDL_SCANCODE_PAGEUP: return 73;
    case SDL_SCANCODE_LEFT: return 75;
    case SDL_SCANCODE_RIGHT: return 77;
    case SDL_SCANCODE_END: return 79;
    case SDL_SCANCODE_DOWN: return 80;
    case SDL_SCANCODE_PAGEDOWN: return 81;
    case SDL_SCANCODE_INSERT: return 82;
    case SDL_SCANCODE_DELETE: return 83;
    default: break;
    }
    // With Num Lock off the keypad is a second set of cursor keys; with it on, its digits
    // arrive as text.
    if (key.mod & KMOD_NUM)
        return 0;
    switch (sc) {
    case SDL_SCANCODE_KP_7: return 71;
    case SDL_SCANCODE_KP_8: return 72;
    case SDL_SCANCODE_KP_9: return 73;
    case SDL_SCANCODE_KP_4: return 75;
    case SDL_SCANCODE_KP_6: return 77;
    case SDL_SCANCODE_KP_1: return 79;
    case SDL_SCANCODE_KP_2: return 80;
    case SDL_SCANCODE_KP_3: return 81;
    case SDL_SCANCODE_KP_0: return 82;
    case SDL_SCANCODE_KP_PERIOD: return 83;
    default: return 0;
    }
}

// The character of a key whose character does not come as text, or -1.
int ControlCharacter(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_ESCAPE: return 27;
    case SDLK_TAB: return 9;
    default: return -1;
    }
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

bool IsAltEnter(const SDL_KeyboardEvent& key) {
    return (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT);
}

class WindowHost final : public Host {
public:
    explicit WindowHost(const HostOptions& options) : time_(options), fullscreen_(options.fullscreen) {}

    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    ~WindowHost() override {
        SDL_FreeSurface(staging_);
        if (texture_)
            SDL_DestroyTexture(texture_);
        if (renderer_)
            SDL_DestroyRenderer(renderer_);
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
        // Without a GPU renderer the host scales into the window's own pixels; SDL must not
        // put a (software) OpenGL texture behind them.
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
        ChooseRenderer();
        UpdateRefreshRate();
        SDL_StartTextInput();
        return true;
    }

    // A GPU renderer scales and shows the frame for almost nothing. Without one the host
    // scales the frame into the window's pixels itself: an OpenGL renderer that rasterises in
    // software (llvmpipe, on machines without a GPU) costs several times as much for the same
    // picture, and SDL's software renderer takes two passes where one does.
    void ChooseRenderer() {
        const std::string_view driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        if (!(asked && *asked) && (driver == "offscreen" || driver == "dummy"))
            return;
        // No vsync: presenting must never hold the program up.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer_ || (asked && *asked))
            return;
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(renderer_, &info);
        if (std::string_view(info.name).rfind("opengl", 0) != 0)
            return;
        using GetString = const unsigned char* (*)(unsigned int);
        const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        constexpr unsigned int kGlRenderer = 0x1F01;
        const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
        const std::string_view gl = name ? reinterpret_cast<const char*>(name) : "";
        if (gl.find("llvmpipe") != std::string_view::npos || gl.find("softpipe") != std::string_view::npos ||
            gl.find("Software Rasterizer") != std::string_view::npos || gl.find("swrast") != std::string_view::npos) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
    }

    void Start() override {
        g_fast_path.poll_target = kNoPollTarget;
        g_fast_path.budget = ServicePacer::kFirstBudget;
        const std::int64_t now = NowNs();
        pacer_.ScreenChanged(now);
        PresentFrame(now);
        pacer_.Resumed(NowNs(), ServicePacer::kFirstBudget);
    }

    void Service(ServicePoint where) override {
        const std::int64_t now = NowNs();
        if (g_observers.service)
            g_observers.service(where);
        const std::int64_t budget = pacer_.NextBudget(now, g_fast_path.budget);
        PumpEvents();
        CheckEnd();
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
        g_fast_path.budget = next;
        // Time spent sleeping or presenting is no measure of the program's speed.
        const bool slept = idle && waiting;
        pacer_.Resumed(slept || presented_in_service_ ? NowNs() : now, next);
        presented_in_service_ = false;
    }

    void WaitForKey() override {
        PumpEvents();
        CheckEnd();
        // The cursor shows at once whenever the prompt starts to wait.
        blink_epoch_ = NowNs();
        bool present = true;
        while ((KeysWaiting() == 0)) {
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

    // Ends the run for a termination signal (with the shell's status for it, so that a script
    // running the program sees that it was interrupted) or a close request.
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
    // first; a key or a repaint is answered at once.
    void Sleep() {
        WaitEvents(kIdleSleepMs);
        CheckEnd();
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
            const SDL_KeyboardEvent& key = event.key;
            // Alt+Enter belongs to the host and never reaches the program.
            if (IsAltEnter(key)) {
                if (!key.repeat)
                    ToggleFullscreen();
                break;
            }
            if (const int ch = ControlCharacter(key.keysym.sym); ch >= 0)
                Queue(static_cast<KeyCode>(ch));
            else if (const int scan = ExtendedScanCode(key.keysym); scan > 0)
                Queue(static_cast<KeyCode>(kExtended | scan));
            break;
        }
        case SDL_TEXTINPUT:
            text_bytes_.clear();
            AppendCp866(event.text.text, text_bytes_);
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
        if (renderer_)
            ShowWithRenderer();
        else
            ShowOnSurface();

        const double delay_s = static_cast<double>(pacer_.Presented(now, NowNs() - now)) * 1e-9;
        dirty_ = false;
        repaint_ = false;
        presented_in_service_ = true;
        RecordPresentedFrame(frame_.indices(), frame_.width(), frame_.height());
        if (g_observers.frame)
            g_observers.frame({frame_.indices(), frame_.width(), frame_.height(), &palette_, palette_size, delay_s});
    }

    void ShowWithRenderer() {
        for (int i = 0; i < 256; ++i)
            lut_[i] = 0xFF000000u | (Uint32{palette_[i * 3]} << 16) | (Uint32{palette_[i * 3 + 1]} << 8) |
                      Uint32{palette_[i * 3 + 2]};
        Upload();
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
        const PictureRect fit = FitPicture(out_w, out_h, frame_.width());
        const SDL_Rect dst{fit.x, fit.y, fit.w, fit.h};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (texture_)
            SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        SDL_RenderPresent(renderer_);
    }

    // Nearest-neighbour scaling straight into the window's pixels, one pass: each output row
    // is either converted through the palette once or copied from the row above it.
    void ShowOnSurface() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface)
            return;
        const bool direct = surface->format->BytesPerPixel == 4;
        SDL_Surface* target = surface;
        if (!direct) {
            // An unusual window format: scale into 32-bit pixels and let SDL convert.
            if (!staging_ || staging_->w != surface->w || staging_->h != surface->h) {
                SDL_FreeSurface(staging_);
                staging_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
                if (!staging_)
                    return;
            }
            target = staging_;
        }
        for (int i = 0; i < 256; ++i)
            lut_[i] = SDL_MapRGB(target->format, palette_[i * 3], palette_[i * 3 + 1], palette_[i * 3 + 2]);
        const PictureRect fit = FitPicture(target->w, target->h, frame_.width());
        if (SDL_MUSTLOCK(target))
            SDL_LockSurface(target);
        auto* base = static_cast<std::uint8_t*>(target->pixels);
        const std::size_t pitch = static_cast<std::size_t>(target->pitch);
        const Uint32 black = SDL_MapRGB(target->format, 0, 0, 0);
        columns_.resize(static_cast<std::size_t>(fit.w));
        for (int x = 0; x < fit.w; ++x)
            columns_[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<long long>(x) * frame_.width() / fit.w);
        int previous = -1;
        for (int y = 0; y < target->h; ++y) {
            auto* row = reinterpret_cast<Uint32*>(base + static_cast<std::size_t>(y) * pitch);
            if (y < fit.y || y >= fit.y + fit.h) {
                std::fill_n(row, target->w, black);
                continue;
            }
            std::fill_n(row, fit.x, black);
            std::fill_n(row + fit.x + fit.w, target->w - fit.x - fit.w, black);
            const int source = static_cast<int>(static_cast<long long>(y - fit.y) * frame_.height() / fit.h);
            Uint32* out = row + fit.x;
            if (source == previous) {
                std::memcpy(out, reinterpret_cast<Uint32*>(base + static_cast<std::size_t>(y - 1) * pitch) + fit.x,
                            static_cast<std::size_t>(fit.w) * sizeof(Uint32));
                continue;
            }
            previous = source;
            const std::uint8_t* in = frame_.indices() + static_cast<std::size_t>(source) * static_cast<std::size_t>(frame_.width());
            for (int x = 0; x < fit.w; ++x)
                out[x] = lut_[in[columns_[static_cast<std::size_t>(x)]]];
        }
        if (SDL_MUSTLOCK(target))
            SDL_UnlockSurface(target);
        if (!direct)
            SDL_BlitSurface(staging_, nullptr, surface, nullptr);
        SDL_UpdateWindowSurface(window_);
    }

    void Upload() {
        if (!texture_ || texture_w_ != frame_.width() || texture_h_ != frame_.height()) {
            if (texture_)
                SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frame_.width(),
                                         frame_.height());
            if (!texture_)
                return;
            SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
            texture_w_ = frame_.width();
            texture_h_ = frame_.height();
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0)
            return;
        const std::uint8_t* src = frame_.indices();
        for (int y = 0; y < frame_.height(); ++y, src += frame_.width()) {
            auto* dst = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch);
            for (int x = 0; x < frame_.width(); ++x)
                dst[x] = lut_[src[x]];
        }
        SDL_UnlockTexture(texture_);
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Surface* staging_ = nullptr;  // only for windows whose pixels are not 32 bits
    std::vector<int> columns_;        // source column of each output column
    int texture_w_ = 0, texture_h_ = 0;
    bool sdl_started_ = false;

    TimeOfDay time_;

    bool fullscreen_;
    bool quit_ = false;

    ServicePacer pacer_{kServiceIntervalNs};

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
    std::array<Uint32, 256> lut_{};
};

}  // namespace

std::unique_ptr<Host> CreateWindowHost(const HostOptions& options, std::string& error) {
    auto host = std::make_unique<WindowHost>(options);
    if (!host->Open(options, error))
        return nullptr;
    return host;
}

}  // namespace console
