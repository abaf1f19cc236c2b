#include "hosts/window/window_shell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "hosts/window/window_x11_errors.h"
#include "hosts/window/window_x11_size.h"

namespace console::window {

using detail::WindowSize;

namespace {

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

}  // namespace

bool WindowShell::Open(ModeSize mode, std::string& error) {
    // The host turns Ctrl+C into its own clean end; SDL would make it a close request instead.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    // Without a GPU renderer the presenter scales into the window's own pixels; SDL must not
    // put a (software) OpenGL texture behind them.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); !chosen || !*chosen)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, DisplayDrivers().c_str());
    TolerateStaleWakeups();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: no display is available (SDL: ") + SDL_GetError() +
                "); use --headless to run without one";
        return false;
    }
    sdl_started_ = true;

    mode_ = mode;
    asked_ = FittingWindow(mode);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen_)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(program_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, asked_.w,
                               asked_.h, flags);
    if (!window_) {
        error = std::string("cannot open a window (SDL: ") + SDL_GetError() +
                "); use --headless to run without one";
        return false;
    }
    SetMinimumSize();
    ShowMousePointer();
    return true;
}

void WindowShell::Settle() {
    // Without a window manager that makes windows fill the screen, the window does it itself.
    own_fullscreen_ = !FullScreenIsCarriedOut(window_);
    windowed_ = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, asked_.w, asked_.h};
    if (fullscreen_ && own_fullscreen_) {
        SDL_SetWindowFullscreen(window_, 0);
        FillDisplay();
    }
    SetMinimumSize();
}

WindowShell::~WindowShell() {
    if (window_)
        SDL_DestroyWindow(window_);
    if (sdl_started_)
        SDL_Quit();
    RestoreXErrorHandler();
}

int WindowShell::RefreshRate() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 0;
}

// The window for a mode: at the scale asked for, or the largest that fits the display's usable
// area, lowered to fit (and said so, once for each mode size that needs it).
WindowSize WindowShell::FittingWindow(ModeSize mode) {
    SDL_Rect usable{0, 0, 640, 480 + detail::kDecorationAllowance};
    const int display = window_ ? std::max(SDL_GetWindowDisplayIndex(window_), 0) : 0;
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0)
        SDL_GetDisplayBounds(display, &usable);
    const int scale = detail::FittingScale(aspect_, mode.w, mode.h, usable.w, usable.h, scale_);
    if (scale_ > 0 && scale < scale_ &&
        std::find(lowered_for_.begin(), lowered_for_.end(), mode) == lowered_for_.end()) {
        lowered_for_.push_back(mode);
        std::string what = "--scale " + std::to_string(scale_) +
                           " does not fit the screen's usable area of " + std::to_string(usable.w) + "x" +
                           std::to_string(usable.h) + ": the window is at " + std::to_string(scale);
        if (aspect_ == Aspect::Square)
            what += " for " + std::to_string(mode.w) + "x" + std::to_string(mode.h);
        std::fprintf(stderr, "%s: %s\n", program_.c_str(), what.c_str());
    }
    return detail::WindowAtScale(aspect_, mode.w, mode.h, scale);
}

// No window smaller than the mode at scale 1, which would drop rows and columns of pixels. SDL
// keeps it, and writes it into the window's size hints only outside its full screen: there it
// is written all the same, so that a window manager always knows it.
void WindowShell::SetMinimumSize() {
    minimum_ = detail::MinimumWindow(aspect_, mode_.w, mode_.h);
    SDL_SetWindowMinimumSize(window_, minimum_.w, minimum_.h);
    SetMinimumSizeHint(window_, minimum_.w, minimum_.h);
}

// Full screen made by the window itself: borderless, at the display's bounds. The window's
// place and size are kept for its return.
void WindowShell::FillDisplay() {
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display, &bounds) != 0)
        return;
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
}

void WindowShell::LeaveDisplay() {
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
}

// With square pixels the window follows the mode (unless the user has sized the window, or it
// fills the screen), so that every mode is shown at a whole scale with no bars.
void WindowShell::Showing(ModeSize mode) {
    if (mode == mode_)
        return;
    mode_ = mode;
    if (aspect_ != Aspect::Square)
        return;
    SetMinimumSize();
    if (user_sized_ || fullscreen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED))
        return;
    asked_ = FittingWindow(mode);
    SDL_SetWindowSize(window_, asked_.w, asked_.h);
    // A window grown where it stood may reach beyond the screen: then it is centred again.
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    SDL_Rect usable{};
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0 &&
        (x + asked_.w > usable.x + usable.w || y + asked_.h > usable.y + usable.h))
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

WindowChange WindowShell::Handle(const SDL_WindowEvent& event) {
    WindowChange change;
    if (event.windowID != SDL_GetWindowID(window_))
        return change;
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE: change.close = true; break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        change.display = true;
        change.repaint = true;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Resized({event.data1, event.data2});
        change.repaint = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: change.repaint = true; break;
    default: break;
    }
    return change;
}

// The window's new size in points. Below the minimum (where no window manager keeps to it) it
// is set back, also in the full screen the window makes itself; outside full screen, any other
// size than the one the host asked for is the user's choice. SDL's full screen is the window
// manager's.
void WindowShell::Resized(WindowSize size) {
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)
        return;
    if (size.w < minimum_.w || size.h < minimum_.h) {
        SDL_SetWindowSize(window_, std::max(size.w, minimum_.w), std::max(size.h, minimum_.h));
        return;
    }
    if (!fullscreen_ && !(size == asked_))
        user_sized_ = true;
}

void WindowShell::ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    if (own_fullscreen_) {
        if (fullscreen_) {
            SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
            SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
            FillDisplay();
        } else {
            LeaveDisplay();
        }
    } else {
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        // Back from SDL's full screen, whose minimum SDL has not written.
        SetMinimumSize();
    }
    ShowMousePointer();
}

// The programs have no use for the mouse; in full screen its pointer would only cover the
// picture.
void WindowShell::ShowMousePointer() const {
    SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
}

}  // namespace console::window
