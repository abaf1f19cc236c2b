#pragma once
// What the window's keyboard means: SDL key events as the console's key codes, typed text as
// code page 866 bytes (text_input.h), and the keys that belong to the host.
#include <cstdint>
#include <vector>

#include "core/core.h"

// SDL's, declared here so that the library's side of the window (window_module.h) needs no SDL.
struct SDL_KeyboardEvent;

namespace console::window {

struct KeyPress {
    enum class Action {
        None,   // a key the program never sees (a letter comes as text instead)
        Queue,  // code goes into the key queue
        // The host's own keys.
        ToggleFullscreen,  // Alt+Enter
        ToggleFit,         // Alt+F: the fit mode (--scale fit) or whole scales
        TogglePause,       // Alt+P, Pause
        Step,              // Alt+N: on to the next key poll, paused there
        StepHundred,       // Shift+Alt+N: on to the next whole hundred of them
        Snapshot,          // Alt+S
        ToggleRecording,   // Alt+R
        HalveSpeed,        // Alt+Minus
        DoubleSpeed,       // Alt+Equals, Alt+Plus
        FullSpeed,         // Alt+0
        ToggleKeys,        // F1: the panel of keys over the picture
        HostKeyHeld,       // one of these held down: it acts once
    };
    Action action = Action::None;
    detail::KeyCode code = 0;
    // A host key whose press also comes as typed text (the "p" of Alt+P, in the event right
    // after it), which must not reach the program either.
    bool gives_text = false;

    bool host_key() const { return action != Action::None && action != Action::Queue; }
};

KeyPress MapKeyDown(const SDL_KeyboardEvent& key);

// Replaces out with the code page 866 bytes of a text input event's UTF-8 text.
void MapTextInput(const char* utf8, std::vector<std::uint8_t>& out);

}  // namespace console::window
