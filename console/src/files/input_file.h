#pragma once
// Files a run reads (a key script, a journal): read to their end, and at most a limit, so that a
// device or a pipe that never ends (/dev/zero) is refused instead of filling the memory.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace console {

enum class InputRead { Ok, CannotRead, TooLarge };

// Reads the file at path into text, at most limit bytes; errno_out holds the reason of
// CannotRead. A pipe or FIFO is read to its end like a file.
InputRead ReadInputFile(const std::string& path, std::size_t limit, std::string& text, int& errno_out);

// The same, handing the bytes to piece as they come, for a reader that keeps less than the whole
// file; pieces past the limit are not handed on.
InputRead ReadInputFile(const std::string& path, std::size_t limit,
                        const std::function<void(std::string_view)>& piece, int& errno_out);

}  // namespace console
