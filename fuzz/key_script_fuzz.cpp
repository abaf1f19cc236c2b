// The --keys script parser: any text is either parsed or refused with "column N: ..." naming a
// column of the text; a parsed script, written out again in the script language, parses to
// the same keys and barriers.
#include <cstdint>
#include <string>
#include <string_view>

#include "run/key_script.h"

namespace {

using console::detail::kExtended;
using console::detail::KeyCode;

// Names for the keys that a script cannot give as a plain character.
std::string Encode(KeyCode key) {
    switch (key) {
    case 13: return "{Enter}";
    case 27: return "{Esc}";
    case 8: return "{Backspace}";
    case 9: return "{Tab}";
    case '{': return "{{";
    case '}': return "}}";
    default: break;
    }
    if (key >= 32 && key <= 126)
        return std::string(1, static_cast<char>(key));
    if (key & kExtended) {
        const int scan = key & 0xFF;
        if (scan >= 59 && scan <= 68)
            return "{F" + std::to_string(scan - 58) + "}";
        switch (scan) {
        case 133: return "{F11}";
        case 134: return "{F12}";
        case 72: return "{Up}";
        case 80: return "{Down}";
        case 75: return "{Left}";
        case 77: return "{Right}";
        case 71: return "{Home}";
        case 79: return "{End}";
        case 73: return "{PgUp}";
        case 81: return "{PgDn}";
        case 82: return "{Ins}";
        case 83: return "{Del}";
        default: break;
        }
    }
    __builtin_trap();  // a key no script can name
}

bool Same(const console::KeyScript& a, const console::KeyScript& b) {
    if (a.segments.size() != b.segments.size())
        return false;
    for (std::size_t i = 0; i < a.segments.size(); ++i)
        if (a.segments[i].polls_before != b.segments[i].polls_before ||
            a.segments[i].keys != b.segments[i].keys)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    console::KeyScript script;
    std::string error;
    if (!console::ParseKeyScript(text, script, error)) {
        // "column N: why", 1 <= N <= size + 1, and one line.
        if (error.rfind("column ", 0) != 0 || error.find('\n') != std::string::npos)
            __builtin_trap();
        std::size_t i = 7, column = 0;
        while (i < error.size() && error[i] >= '0' && error[i] <= '9' && column <= size + 1)
            column = column * 10 + static_cast<std::size_t>(error[i++] - '0');
        if (i == 7 || error.compare(i, 2, ": ") != 0 || column < 1 || column > size + 1)
            __builtin_trap();
        return 0;
    }
    if (script.segments.empty() || script.segments[0].polls_before != 0)
        __builtin_trap();
    std::string again;
    for (std::size_t i = 0; i < script.segments.size(); ++i) {
        if (i > 0)
            again += "{polls:" + std::to_string(script.segments[i].polls_before) + "}";
        for (const KeyCode key : script.segments[i].keys)
            again += Encode(key);
    }
    console::KeyScript reparsed;
    if (!console::ParseKeyScript(again, reparsed, error) || !Same(script, reparsed))
        __builtin_trap();
    return 0;
}
