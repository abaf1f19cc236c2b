#pragma once
// Whether the display the window is on can give SDL a renderer that draws on a GPU, told without
// making one: an OpenGL context costs tens of milliseconds of start-up (Mesa and LLVM loaded,
// the window made again), which is thrown away where the driver turns out to rasterise in
// software.
#include <SDL.h>

namespace console::window {

// false only where no GPU can draw for the window: an X server without any of the extensions
// of direct rendering (DRI3, DRI2, NVIDIA's NV-GLX), as Xvfb and the displays of virtual
// machines without 3D, or a Wayland session on a machine without a GPU's render node. Anywhere
// else true: the renderer is made, and looked at (window_presenter.cpp).
bool MayAccelerate(SDL_Window* window);

}  // namespace console::window
