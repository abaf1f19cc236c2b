#pragma once

namespace quensari {

// The program's steps, from the title and prompt to the key that ends it.
void Run();

}  // namespace quensari
