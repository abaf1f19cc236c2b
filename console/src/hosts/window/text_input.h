#pragma once
// Typed text as the console's characters: UTF-8 from the window system to code page 866 bytes.
#include <cstdint>
#include <string_view>
#include <vector>

namespace console::detail {

// The code page 866 byte of a Unicode character, or -1 when the code page has none. Control
// characters have none either: the keys that give them come from key events.
int Cp866FromCodePoint(char32_t code_point);

// Appends the code page 866 bytes of a UTF-8 text, leaving out characters that have none and
// malformed sequences.
void AppendCp866(std::string_view utf8, std::vector<std::uint8_t>& out);

}  // namespace console::detail
