#pragma once
// The SDL window itself: SDL started on a display that shows something, the window opened and
// sized, full screen, the mouse pointer, and all of it closed again. The size is for the scale
// asked for and the mode shown, never beyond the display's usable area (a scale that does not
// fit is lowered, and said so once), never smaller than the mode at scale 1 (a minimum always
// in the window's size hints, and kept by the window itself where no window manager keeps it),
// and with square pixels it follows the mode as the program changes it. Full screen is SDL's,
// or, where no window manager would carry it out (a bare X server), the window's own.
#include <SDL.h>

#include <string>
#include <vector>

#include "hosts/window/presentation_geometry.h"
#include "hosts/window/window_module.h"

namespace console::window {

struct ModeSize {
    int w = 0, h = 0;
    bool operator==(const ModeSize&) const = default;
};

// What an event of the window asks of the host.
struct WindowChange {
    bool close = false;    // the close button
    bool repaint = false;  // the window needs the frame again
    bool display = false;  // it moved to another display (another refresh rate)
};

class WindowShell {
public:
    explicit WindowShell(const WindowSettings& settings)
        : program_(settings.program),
          aspect_(settings.square_pixels ? Aspect::Square : Aspect::FourThree),
          scale_(settings.scale),
          fullscreen_(settings.fullscreen) {}
    ~WindowShell();
    WindowShell(const WindowShell&) = delete;
    WindowShell& operator=(const WindowShell&) = delete;

    // Starts SDL and opens the window for the first mode; false with error (one line that
    // suggests --headless) when no window can be opened.
    bool Open(ModeSize mode, std::string& error);
    SDL_Window* window() const { return window_; }
    // The display's refresh rate, or 0 when it is not known.
    int RefreshRate() const;

    // The frame about to be shown is of this mode.
    void Showing(ModeSize mode);
    // An event of this window (others change nothing).
    WindowChange Handle(const SDL_WindowEvent& event);
    void ToggleFullscreen();
    bool fullscreen() const { return fullscreen_; }
    // Finishes the window once the presenter has chosen its renderer, which may have made the
    // window anew (SDL does for an OpenGL renderer) without its size hints or its place: the
    // hints written again, and full screen entered where the window makes it itself.
    void Settle();
    // The window or its connection is gone: neither is closed, SDL is not shut down.
    void Abandon() {
        window_ = nullptr;
        sdl_started_ = false;
    }

private:
    detail::WindowSize FittingWindow(ModeSize mode);
    void Resized(detail::WindowSize size);
    void SetMinimumSize();
    void FillDisplay();
    void LeaveDisplay();
    void ShowMousePointer() const;

    std::string program_;
    Aspect aspect_;
    int scale_;  // 0: the largest that fits
    bool fullscreen_;
    // No window manager makes the window fill the screen: it does so itself (FillDisplay).
    bool own_fullscreen_ = false;
    SDL_Rect windowed_{};  // where the window was before it filled the screen itself
    bool sdl_started_ = false;
    SDL_Window* window_ = nullptr;
    ModeSize mode_;             // of the frame shown last
    detail::WindowSize asked_;  // the size the host gave the window last
    detail::WindowSize minimum_;
    bool user_sized_ = false;  // the user has resized the window
    std::vector<ModeSize> lowered_for_;
};

}  // namespace console::window
