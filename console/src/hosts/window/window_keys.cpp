#include "hosts/window/window_keys.h"

#include <SDL.h>

#include "hosts/window/text_input.h"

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

// The letter key of a hotkey: by the letter of the layout, or where the layout has no Latin
// letters (a Cyrillic one), by its place on the keyboard.
bool IsLetter(const SDL_Keysym& key, SDL_Keycode letter, SDL_Scancode place) {
    const bool latin = key.sym >= SDLK_a && key.sym <= SDLK_z;
    return latin ? key.sym == letter : key.scancode == place;
}

// The host's keys held with Alt. Not with Ctrl, nor with AltGr (Mode), which type characters
// on many layouts.
KeyPress::Action AltHotkey(const SDL_Keysym& key) {
    using Action = KeyPress::Action;
    if (!(key.mod & KMOD_ALT) || (key.mod & (KMOD_CTRL | KMOD_MODE)))
        return Action::None;
    switch (key.sym) {
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return Action::HalveSpeed;
    case SDLK_EQUALS:
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
    case SDLK_KP_EQUALS: return Action::DoubleSpeed;
    case SDLK_0:
    case SDLK_KP_0: return Action::FullSpeed;
    default: break;
    }
    if (IsLetter(key, SDLK_p, SDL_SCANCODE_P))
        return Action::TogglePause;
    if (IsLetter(key, SDLK_n, SDL_SCANCODE_N))
        return key.mod & KMOD_SHIFT ? Action::StepHundred : Action::Step;
    if (IsLetter(key, SDLK_s, SDL_SCANCODE_S))
        return Action::Snapshot;
    if (IsLetter(key, SDLK_r, SDL_SCANCODE_R))
        return Action::ToggleRecording;
    if (IsLetter(key, SDLK_f, SDL_SCANCODE_F))
        return Action::ToggleFit;
    return Action::None;
}

}  // namespace

KeyPress MapKeyDown(const SDL_KeyboardEvent& key) {
    using Action = KeyPress::Action;
    // The host's keys never reach the program.
    if (IsAltEnter(key))
        return {key.repeat ? Action::HostKeyHeld : Action::ToggleFullscreen, 0};
    if (key.keysym.sym == SDLK_PAUSE)
        return {key.repeat ? Action::HostKeyHeld : Action::TogglePause, 0};
    // F1 is the host's, as a help key: the programs take any key, and none asks for F1.
    if (key.keysym.scancode == SDL_SCANCODE_F1 && !(key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)))
        return {key.repeat ? Action::HostKeyHeld : Action::ToggleKeys, 0};
    // Held down, a step goes on stepping, as a frame advance does; every other key acts once.
    if (const Action hotkey = AltHotkey(key.keysym); hotkey != Action::None)
        return {key.repeat && hotkey != Action::Step ? Action::HostKeyHeld : hotkey, 0, true};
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
