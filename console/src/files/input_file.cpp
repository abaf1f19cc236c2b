/*
 * Reads a file through a fixed buffer, passing pieces to a callback while the running total fits
 * the limit; the string form collects them by appending.
 */
#include "files/input_file.h"

#include <cerrno>
#include <cstdio>

namespace console {

InputRead ReadInputFile(const std::string& path, std::size_t limit,
                        const std::function<void(std::string_view)>& piece, int& errno_out) {
    errno_out = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        errno_out = errno;
        return InputRead::CannotRead;
    }
    // A device never ends: the reading stops one piece past the limit.
    char buffer[65536];
    std::size_t got, total = 0;
    // At exactly the limit one more read tells a full fit from excess. With limit 100000 and
    // 150000 bytes, 65536 are handed on, then 131072 ends the loop.
    while (total <= limit && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        total += got;
        if (total <= limit)
            piece(std::string_view(buffer, got));
    }
    // Taken before fclose, which may change errno.
    const int read_error = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (read_error) {
        errno_out = read_error;
        return InputRead::CannotRead;
    }
    return total > limit ? InputRead::TooLarge : InputRead::Ok;
}

InputRead ReadInputFile(const std::string& path, std::size_t limit, std::string& text, int& errno_out) {
    // After a failure, text keeps the pieces already appended.
    text.clear();
    return ReadInputFile(
        path, limit, [&](std::string_view bytes) { text.append(bytes); }, errno_out);
}

}  // namespace console
