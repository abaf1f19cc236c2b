#pragma once
// SDL events as the keyboard and the window manager send them, for the window host's tests and
// benchmark (SDL's offscreen driver has neither). Each returns whether SDL queued the event.
#include <SDL.h>

#include <cstring>

namespace suite_test {

inline bool PushKey(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return SDL_PushEvent(&event) == 1;
}

inline bool PushEnter() {
    return PushKey(SDL_SCANCODE_RETURN, SDLK_RETURN);
}

// Typed characters, as SDL's text input delivers them (UTF-8).
inline bool PushText(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    return SDL_PushEvent(&event) == 1;
}

inline bool PushQuit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    return SDL_PushEvent(&event) == 1;
}

}  // namespace suite_test
