/*
 * Turns typed UTF-8 text into code page 866 bytes. AppendCp866 walks the text, decodes one
 * character at a time and asks Cp866FromCodePoint for its byte; a character without one adds
 * nothing to the output. No state is kept between calls, so a sequence split over two calls is not
 * joined.
 */
#include "hosts/window/text_input.h"

#include <array>

namespace console::detail {

namespace {

// The Unicode characters of bytes 80h to FFh of code page 866.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80h
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88h
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90h
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98h
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0h
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0h
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8h
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8h
};

}  // namespace

int Cp866FromCodePoint(char32_t code_point) {
    if (code_point >= 0x20 && code_point < 0x7F)
        return static_cast<int>(code_point);
    // Refuses the controls, 7Fh among them, and whatever a char16_t table entry cannot hold.
    if (code_point < 0x80 || code_point > 0xFFFF)
        return -1;
    // The place in the table gives the byte: U+0416 is found at index 6 and becomes 86h.
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i)
        if (kUpperHalf[i] == code_point)
            return static_cast<int>(0x80 + i);
    return -1;
}

void AppendCp866(std::string_view utf8, std::vector<std::uint8_t>& out) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int length;
        char32_t cp;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
        } else {
            ++i;  // a stray continuation byte or an invalid lead byte
            continue;
        }
        // Checked before the loop reads on, so that a sequence cut short is not read past the end
        // of the text.
        bool valid = i + static_cast<std::size_t>(length) <= utf8.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            // A continuation byte adds six bits: D0 96 starts as 10h and becomes 10h * 64 + 16h =
            // 416h.
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!valid) {
            // Steps over the lead byte alone, so a good character inside a broken sequence is
            // still read: a text of E2 41 gives 41h.
            ++i;
            continue;
        }
        i += static_cast<std::size_t>(length);
        // Overlong forms would smuggle in characters under another spelling.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // i is already past the whole sequence, so a refused one is dropped entire: C0 AF decodes
        // to 2Fh, below the 80h that two bytes must reach.
        if (cp < kSmallest[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            continue;
        if (const int byte = Cp866FromCodePoint(cp); byte >= 0)
            out.push_back(static_cast<std::uint8_t>(byte));
    }
}

}  // namespace console::detail
