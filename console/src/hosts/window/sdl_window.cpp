// The window module's window (window_module.h): SDL started on a display, the window opened
// and sized (window_shell.cpp), frames shown (window_presenter.cpp), and SDL's events turned
// into what they mean to the back-end: keys (window_keys.cpp), the host's keys, a close, a
// repaint, another display; and the faults of X11 that end the run (window_x11_errors.cpp).
#include <SDL.h>
#include <poll.h>

#include <memory>
#include <utility>
#include <vector>

#include "hosts/window/window_module.h"
#include "hosts/window/window_presenter.h"
#include "hosts/window/window_shell.h"
#include "hosts/window/window_x11_errors.h"

namespace console::window {

namespace {

class SdlWindow final : public Window {
public:
    explicit SdlWindow(const WindowSettings& settings) : settings_(settings), shell_(settings) {}
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;
    ~SdlWindow() override {
        // A lost connection, or a window that is gone, is left as it is: SDL's teardown could
        // wait for ever for the dead connection's answer. The process ends soon after.
        if (Fault() != WindowFault::None) {
            if (presenter_)
                presenter_->Abandon();
            shell_.Abandon();
        }
    }

    bool Open(std::string& error) {
        if (!shell_.Open({settings_.mode_width, settings_.mode_height}, error))
            return false;
        presenter_ = std::make_unique<WindowPresenter>(
            shell_.window(), settings_.square_pixels ? Aspect::Square : Aspect::FourThree, settings_.fit);
        shell_.Settle();
        SDL_StartTextInput();
        WatchWindow(shell_.window());
        return true;
    }

    int RefreshRate() const override { return shell_.RefreshRate(); }

    // SDL's own wait goes on through a signal, to its timeout; on X11 the window waits itself,
    // on the connection and on the run's signal descriptor, once SDL has taken every event the
    // connection had.
    void Pump(int timeout_ms, WindowEvents& events) override {
        SDL_Event event;
        if (timeout_ms > 0) {
            const int connection = WindowConnectionFd();
            if (connection < 0) {
                if (!SDL_WaitEventTimeout(&event, timeout_ms))
                    return;
                Handle(event, events);
            } else if (SDL_PollEvent(&event)) {
                Handle(event, events);
            } else {
                pollfd ready[2] = {{connection, POLLIN, 0}, {settings_.signal_fd, POLLIN, 0}};
                poll(ready, ready[1].fd >= 0 ? 2 : 1, timeout_ms);
            }
        }
        while (SDL_PollEvent(&event))
            Handle(event, events);
    }

    void Show(const std::uint8_t* indices, int width, int height,
              const std::array<std::uint8_t, 256 * 3>& palette) override {
        shell_.Showing({width, height});
        presenter_->Show(indices, width, height, palette);
    }

    void SetTitle(const std::string& title) override { SDL_SetWindowTitle(shell_.window(), title.c_str()); }

    void ToggleFullscreen() override { shell_.ToggleFullscreen(); }

    void ToggleFit() override { presenter_->ToggleFit(); }

    WindowFault Fault() const override {
        switch (CurrentXFault()) {
        case XFault::DisplayLost: return WindowFault::DisplayLost;
        case XFault::WindowDestroyed: return WindowFault::Destroyed;
        case XFault::None: break;
        }
        return WindowFault::None;
    }

private:
    void Handle(const SDL_Event& event, WindowEvents& events) {
        // The text a host key gives comes in the event right after its press, or not at all.
        const bool host_key_text = std::exchange(swallow_text_, false);
        switch (event.type) {
        case SDL_QUIT: events.Close(); break;
        case SDL_WINDOWEVENT: {
            const WindowChange change = shell_.Handle(event.window);
            if (change.close)
                events.Close();
            if (change.repaint)
                events.Repaint();
            if (change.display)
                events.DisplayChanged();
            break;
        }
        case SDL_KEYDOWN: {
            const KeyPress press = MapKeyDown(event.key);
            swallow_text_ = press.gives_text;
            if (press.action == KeyPress::Action::Queue)
                events.Key(press.code);
            else if (press.host_key())
                events.HostKey(press.action);
            break;
        }
        case SDL_SYSWMEVENT: NoteWindowSystemEvent(event.syswm.msg); break;
        case SDL_TEXTINPUT:
            if (host_key_text)
                break;
            MapTextInput(event.text.text, text_bytes_);
            for (const std::uint8_t byte : text_bytes_)
                events.Key(byte);
            break;
        default: break;
        }
    }

    WindowSettings settings_;
    // Declared before the presenter, which must go before the window it draws into.
    WindowShell shell_;
    std::unique_ptr<WindowPresenter> presenter_;
    bool swallow_text_ = false;  // the next event may be the text of a host key's press
    std::vector<std::uint8_t> text_bytes_;
};

std::unique_ptr<Window> OpenWindow(const WindowSettings& settings, std::string& error) {
    auto window = std::make_unique<SdlWindow>(settings);
    if (!window->Open(error))
        return nullptr;
    return window;
}

}  // namespace

}  // namespace console::window

extern "C" __attribute__((visibility("default"))) const console::window::WindowModule console_window_module{
    CONSOLE_WINDOW_MODULE_BUILD, console::window::OpenWindow};
