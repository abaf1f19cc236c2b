#pragma once

namespace pelloran {

// The program's steps, from the empty screen to the key that ends the drawing.
void Run();

}  // namespace pelloran
