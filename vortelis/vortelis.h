#pragma once

namespace vortelis {

// The program's steps, from the notice to the key that ends the growth.
void Run();

}  // namespace vortelis
