#pragma once
// What the window's keyboard means: SDL key events as the console's key codes, typed text as
// code page 866 bytes (text_input.h), and the keys that belong to the host.
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "../core.h"

namespace console::window {

struct KeyPress {
    enum class Action {
        None,              // a key the program never sees (a letter comes as text instead)
        Queue,             // code goes into the key queue
        ToggleFullscreen,  // Alt+Enter, the host's own
    };
    Action action = Action::None;
    detail::KeyCode code = 0;
};

KeyPress MapKeyDown(const SDL_KeyboardEvent& key);

// Replaces out with the code page 866 bytes of a text input event's UTF-8 text.
void MapTextInput(const char* utf8, std::vector<std::uint8_t>& out);

}  // namespace console::window
