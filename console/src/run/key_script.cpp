/*
 * Turns the text of a key script into segments of key codes, each with a count of polls that must
 * pass before its keys. One pass over the text decides at each position between a doubled brace, a
 * name in braces and a plain character. Keys go into the last segment, and a polls entry opens a
 * new one. The first fault ends the parse with a message that begins with its column.
 */
#include "run/key_script.h"

#include <array>
#include <cctype>
#include <utility>

namespace console {

using detail::kExtended;
using detail::KeyCode;

namespace {

// Names must be entered in lower case, since a script's name is lowered before it is compared.
struct NamedKey {
    std::string_view name;
    KeyCode code;
};

// Function and cursor keys give code 0 and their PC scan code.
constexpr std::array<NamedKey, 27> kNamedKeys{{
    {"enter", 13},
    {"esc", 27},
    {"backspace", 8},
    {"tab", 9},
    {"space", 32},
    {"f1", kExtended | 59},
    {"f2", kExtended | 60},
    {"f3", kExtended | 61},
    {"f4", kExtended | 62},
    {"f5", kExtended | 63},
    {"f6", kExtended | 64},
    {"f7", kExtended | 65},
    {"f8", kExtended | 66},
    {"f9", kExtended | 67},
    {"f10", kExtended | 68},
    {"f11", kExtended | 133},
    {"f12", kExtended | 134},
    {"up", kExtended | 72},
    {"down", kExtended | 80},
    {"left", kExtended | 75},
    {"right", kExtended | 77},
    {"home", kExtended | 71},
    {"end", kExtended | 79},
    {"pgup", kExtended | 73},
    {"pgdn", kExtended | 81},
    {"ins", kExtended | 82},
    {"del", kExtended | 83},
}};

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string At(std::size_t index, const std::string& what) {
    return "column " + std::to_string(index + 1) + ": " + what;
}

}  // namespace

bool ParseKeyScript(std::string_view text, KeyScript& script, std::string& error) {
    // Whatever the script held is dropped, and an empty text leaves one segment without keys.
    // After a failure the segments parsed so far remain, so the result counts only when true is
    // returned.
    script.segments.assign(1, KeySegment{});
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto uc = static_cast<unsigned char>(c);
        // Must come before the search for a name, which would otherwise take the second brace as
        // part of one.
        if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            script.segments.back().keys.push_back('{');
            ++i;
            continue;
        }
        // The brace that closes a name is skipped below and does not get here. In "}}}" the first
        // two make a key and the third is refused at column 3.
        if (c == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                script.segments.back().keys.push_back('}');
                ++i;
                continue;
            }
            error = At(i, "a lone '}' (write '}}' for the brace key)");
            return false;
        }
        if (c == '{') {
            const std::size_t close = text.find('}', i + 1);
            if (close == std::string_view::npos) {
                error = At(i, "'{' without a closing '}'");
                return false;
            }
            // A control byte inside the braces would otherwise be echoed into the one-line error.
            for (std::size_t j = i + 1; j < close; ++j) {
                const auto b = static_cast<unsigned char>(text[j]);
                if (b < 32 || b > 126) {
                    error = At(j, "only printable ASCII characters may stand in a key name");
                    return false;
                }
            }
            const std::string name = Lower(text.substr(i + 1, close - i - 1));
            if (name.rfind("polls:", 0) == 0) {
                const std::string_view count = std::string_view(name).substr(6);
                std::uint64_t n = 0;
                // 15 digits stay far below the 64-bit limit, so the sum below cannot overflow. An
                // empty count is refused too.
                bool ok = !count.empty() && count.size() <= 15;
                for (const char d : count)
                    ok = ok && std::isdigit(static_cast<unsigned char>(d));
                if (!ok) {
                    // The count starts 7 characters after the brace: in "{polls:x}" the fault is
                    // at column 8.
                    error = At(i + 7, "{polls:N} needs a whole number N of at most 15 digits");
                    return false;
                }
                for (const char d : count)
                    n = n * 10 + static_cast<std::uint64_t>(d - '0');
                // "ab{polls:3}c" gives a segment with a and b and no barrier, then one with c
                // behind 3 polls. A barrier at the very start leaves the first segment empty.
                script.segments.push_back(KeySegment{n, {}});
            } else {
                bool found = false;
                for (const NamedKey& key : kNamedKeys) {
                    if (key.name == name) {
                        script.segments.back().keys.push_back(key.code);
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    // Quotes the name as it was typed, not the lowered copy.
                    error =
                        At(i, "unknown key name '{" + std::string(text.substr(i + 1, close - i - 1)) + "}'");
                    return false;
                }
            }
            // The loop's own increment then steps past the closing brace.
            i = close;
            continue;
        }
        // Line breaks and tabs are refused as well; those keys have to be written by name, such as
        // {enter} and {tab}.
        if (uc < 32 || uc > 126) {
            error = At(i, "only printable ASCII characters and {Name} keys may stand in a key script");
            return false;
        }
        script.segments.back().keys.push_back(uc);
    }
    return true;
}

}  // namespace console
