// Snapshots as 8-bit palette PNGs whose pixel values are the screen's colour indices.
#include "capture/png_snapshot.h"

#include <png.h>

#include <csetjmp>

#include "core/core.h"
#include "files/output_file.h"

namespace console {

namespace {

// A failed write turns into a libpng error here, which unwinds through FailQuietly to the setjmp
// in WriteSnapshotPng.
void WriteToOutput(png_structp png, png_bytep data, png_size_t length) {
    if (!static_cast<OutputFile*>(png_get_io_ptr(png))->Write(data, length))
        png_error(png, "write failed");
}

// Given a null flush function, libpng would use its default, which treats the io pointer as a
// FILE*; here it is an OutputFile.
void FlushNothing(png_structp) {}

// libpng's own handlers print their messages; the caller says in its one line what failed.
[[noreturn]] void FailQuietly(png_structp png, png_const_charp) {
    // libpng requires that an error handler never return.
    png_longjmp(png, 1);
}
void WarnNowhere(png_structp, png_const_charp) {}

}  // namespace

bool WriteSnapshotPng(OutputFile& out) {
    std::vector<std::uint8_t> indices;
    detail::RenderIndices(indices);
    const detail::ScreenSize size = detail::DisplaySize();
    std::array<std::uint8_t, 256 * 3> rgb{};
    const int colours = detail::PaletteRgb(rgb);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailQuietly, WarnNowhere);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // The rows point into indices, which must not be resized before png_write_image is done.
    std::vector<png_bytep> rows(static_cast<std::size_t>(size.height));
    for (int y = 0; y < size.height; ++y)
        rows[static_cast<std::size_t>(y)] =
            indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width);
    png_color palette[256];
    // rgb is packed in threes: colour 2 takes bytes 6, 7 and 8.
    for (int i = 0; i < colours; ++i)
        palette[i] = png_color{rgb[i * 3u], rgb[i * 3u + 1], rgb[i * 3u + 2]};

    // Errors in the calls below land here. Vectors are built above this point, so the jump skips
    // no destructor.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        // SaveScreenSnapshot asks out.failed() to tell a failed write from a coding error.
        return false;
    }
    png_set_write_fn(png, &out, WriteToOutput, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size.width), static_cast<png_uint_32>(size.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, colours);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return !out.failed();
}

}  // namespace console
