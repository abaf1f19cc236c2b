// Makes a program's icon from its snapshot: the screen at 4:3 (as a monitor shows every mode)
// centred on a transparent square. Each icon pixel is the average of the lit (not black)
// screen pixels it covers, weighted by how much of each it covers, and black where it covers
// none: maredune and talviren scatter single points on black, which a plain average would
// fade into the background.
//   suite_icon SNAPSHOT.png SIZE ICON.png
#include <png.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// The source pixels an icon pixel covers along one axis, with the part of each it covers.
struct Span {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Span> Spans(int source, int target) {
    std::vector<Span> spans(static_cast<std::size_t>(target));
    const double step = static_cast<double>(source) / target;
    for (int t = 0; t < target; ++t) {
        const double start = t * step, end = (t + 1) * step;
        Span& span = spans[static_cast<std::size_t>(t)];
        span.first = static_cast<int>(start);
        for (int s = span.first; s < source && s < end; ++s) {
            const double left = s < start ? start : s;
            const double right = s + 1 > end ? end : s + 1;
            span.weights.push_back(right - left);
        }
    }
    return spans;
}

}  // namespace

int main(int argc, char** argv) {
    int size = 0;
    const std::string_view size_text = argc == 4 ? argv[2] : "";
    const auto parsed = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    if (argc != 4 || parsed.ec != std::errc{} || parsed.ptr != size_text.data() + size_text.size() ||
        size < 16 || size > 1024 || size % 4 != 0) {
        std::fprintf(stderr,
                     "usage: suite_icon SNAPSHOT.png SIZE ICON.png (SIZE 16 to 1024, a multiple of 4)\n");
        return 2;
    }

    png_image in;
    std::memset(&in, 0, sizeof in);
    in.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&in, argv[1])) {
        std::fprintf(stderr, "suite_icon: %s: %s\n", argv[1], in.message);
        return 1;
    }
    in.format = PNG_FORMAT_RGB;
    std::vector<png_byte> screen(PNG_IMAGE_SIZE(in));
    if (!png_image_finish_read(&in, nullptr, screen.data(), 0, nullptr)) {
        std::fprintf(stderr, "suite_icon: %s: %s\n", argv[1], in.message);
        png_image_free(&in);
        return 1;
    }
    const int width = static_cast<int>(in.width), height = static_cast<int>(in.height);

    const int picture_height = size * 3 / 4, top = (size - picture_height) / 2;
    const std::vector<Span> columns = Spans(width, size), rows = Spans(height, picture_height);
    std::vector<png_byte> icon(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 0; y < picture_height; ++y) {
        const Span& row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < size; ++x) {
            const Span& column = columns[static_cast<std::size_t>(x)];
            double sum[3] = {0, 0, 0}, lit = 0;
            for (std::size_t j = 0; j < row.weights.size(); ++j) {
                const png_byte* line =
                    &screen[static_cast<std::size_t>(row.first + static_cast<int>(j)) * width * 3];
                for (std::size_t i = 0; i < column.weights.size(); ++i) {
                    const png_byte* pixel = line + (static_cast<std::size_t>(column.first) + i) * 3;
                    if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0)
                        continue;
                    const double weight = row.weights[j] * column.weights[i];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += weight * pixel[c];
                    lit += weight;
                }
            }
            png_byte* out = &icon[(static_cast<std::size_t>(top + y) * size + x) * 4];
            for (int c = 0; c < 3; ++c)
                out[c] = lit > 0 ? static_cast<png_byte>(sum[c] / lit + 0.5) : 0;
            out[3] = 255;
        }
    }

    png_image out;
    std::memset(&out, 0, sizeof out);
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(size);
    out.height = static_cast<png_uint_32>(size);
    out.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&out, argv[3], 0, icon.data(), 0, nullptr)) {
        std::fprintf(stderr, "suite_icon: %s: %s\n", argv[3], out.message);
        return 1;
    }
    return 0;
}
