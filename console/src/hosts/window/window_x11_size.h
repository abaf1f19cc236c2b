#pragma once
// What the window's size needs of X11 itself, where SDL 2.26 leaves it undone.
//
// SDL writes the minimum size into WM_NORMAL_HINTS only while the window is not in full
// screen, and loses it when a renderer makes the window anew (an OpenGL renderer on a window
// opened without OpenGL), so a window manager would not know it. And SDL's full screen is a
// request to the window manager (_NET_WM_STATE_FULLSCREEN): on a server without one that
// carries it out, nothing happens, while SDL takes the window for the size of the display and
// shows a picture laid out for that in the window as it is.
//
// On any other video driver (Wayland, the tests' offscreen driver) these do nothing.
#include <SDL.h>

namespace console::window {

// Writes the minimum size into the window's WM_NORMAL_HINTS, the other hints as they are.
void SetMinimumSizeHint(SDL_Window* window, int min_w, int min_h);

// Whether a request for full screen is carried out: false only on an X server whose window
// manager, if it has one, does not say that it supports _NET_WM_STATE_FULLSCREEN.
bool FullScreenIsCarriedOut(SDL_Window* window);

}  // namespace console::window
