#include "window_keys.h"

#include "text_input.h"

namespace console::window {

using namespace detail;

namespace {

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

bool IsAltEnter(const SDL_KeyboardEvent& key) {
    return (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT);
}

}  // namespace

KeyPress MapKeyDown(const SDL_KeyboardEvent& key) {
    using Action = KeyPress::Action;
    // Alt+Enter belongs to the host and never reaches the program; held down, it switches once.
    if (IsAltEnter(key))
        return {key.repeat ? Action::None : Action::ToggleFullscreen, 0};
    if (const int ch = ControlCharacter(key.keysym.sym); ch >= 0)
        return {Action::Queue, static_cast<KeyCode>(ch)};
    if (const int scan = ExtendedScanCode(key.keysym); scan > 0)
        return {Action::Queue, static_cast<KeyCode>(kExtended | scan)};
    return {};
}

void MapTextInput(const char* utf8, std::vector<std::uint8_t>& out) {
    out.clear();
    AppendCp866(utf8, out);
}

}  // namespace console::window
