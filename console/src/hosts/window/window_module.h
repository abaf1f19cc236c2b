#pragma once
// The window module: everything of the window back-end that needs SDL, in a shared object of
// its own (console-N/window.so beside libconsole.so.N) that the library opens only when a run
// asks for a window, so that a headless run never maps SDL or the libraries SDL brings.
//
// This header is the whole interface between the two. The library's side of the window
// (window_host.cpp: the run's turns, the title, the capture keys, the frame) asks the module
// for a window and talks to it through Window; the module hands the window's events back
// through WindowEvents. The module exports one symbol, console_window_module, whose build
// stamp must be the library's: the two are built together from the same sources by the same
// compiler, and a module of another build is refused before anything of it is called (the stamp
// names the version, the compiler and a digest of the headers whose types cross:
// console/CMakeLists.txt).
//
// The internal static library links the module's objects in directly (window_module_linked.cpp),
// the shared library loads them (window_module_loader.cpp).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "hosts/window/window_keys.h"

namespace console::window {

// What the module's window needs of the run's options.
struct WindowSettings {
    const char* program = "";  // the window's first title, and the name in its messages
    bool square_pixels = false;
    int scale = 0;     // 0: the largest that fits
    bool fit = false;  // the picture fills the window (sharp bilinear), not at a whole scale
    bool fullscreen = false;
    int mode_width = 0, mode_height = 0;  // of the screen it opens with
    // A descriptor that becomes readable once a termination signal comes (-1: none): a wait for
    // the window's events ends then too.
    int signal_fd = -1;
};

// What has happened to the window that ends its run: its connection to the display lost, or the
// window destroyed by another client. The first one stays.
enum class WindowFault { None, DisplayLost, Destroyed };

// What the window tells its back-end while it takes its events (Window::Pump).
class WindowEvents {
public:
    // A key for the program: a key code, or a byte of typed text (code page 866).
    virtual void Key(detail::KeyCode key) = 0;
    // One of the host's own keys, or HostKeyHeld for one held down.
    virtual void HostKey(KeyPress::Action action) = 0;
    // The window was closed, or the system asked the program to quit.
    virtual void Close() = 0;
    // The window needs the frame again: uncovered, resized, shown.
    virtual void Repaint() = 0;
    // The window moved to another display, which may have another refresh rate.
    virtual void DisplayChanged() = 0;

protected:
    ~WindowEvents() = default;
};

// A window on the display, showing frames of colour indices.
class Window {
public:
    virtual ~Window() = default;

    // The display's refresh rate, or 0 when it is not known.
    virtual int RefreshRate() const = 0;
    // Waits up to timeout_ms (0: not at all) for an event or a termination signal, then hands
    // every event that has come to events.
    virtual void Pump(int timeout_ms, WindowEvents& events) = 0;
    // Shows width * height indices, row by row, through palette (rgb triplets); a window with
    // square pixels first follows a change of mode.
    virtual void Show(const std::uint8_t* indices, int width, int height,
                      const std::array<std::uint8_t, 256 * 3>& palette) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void ToggleFullscreen() = 0;
    // The fit mode on or off, from the next frame.
    virtual void ToggleFit() = 0;
    // Once there is one, nothing more of the window is called but its destruction, which then
    // leaves the window and SDL as they are (their teardown could wait for ever on a dead
    // connection).
    virtual WindowFault Fault() const = 0;
};

struct WindowModule {
    // The build stamp, CONSOLE_WINDOW_MODULE_BUILD of the build that made the module. It stays
    // the first member whatever else changes, so that any module's can be read.
    const char* build;
    // Opens the window (SDL started on a display); nullptr with error, one line that suggests
    // --headless, when there is no display.
    std::unique_ptr<Window> (*open)(const WindowSettings& settings, std::string& error);
};

// The library's side: the window module, loaded on first use; nullptr with error (one line)
// when it is missing, cannot be loaded, or is of another build.
const WindowModule* LoadWindowModule(std::string& error);

}  // namespace console::window

// The module's one export.
extern "C" const console::window::WindowModule console_window_module;
