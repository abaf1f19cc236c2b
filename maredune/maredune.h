#pragma once

namespace maredune {

// The program's steps, from the notice to the key that ends the field display.
void Run();

}  // namespace maredune
