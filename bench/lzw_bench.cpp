// The recorder's LZW coder against giflib's EGifPutLine on the images of a recorded vortelis
// run (frames 1 to 300, 13.4 million pixels): the run is recorded once, giflib decodes the
// file back into each image's pixels, and both coders code them all again. The ratio of the
// two is printed after the run.
#include <benchmark/benchmark.h>
#include <console/program.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/gif_lzw.h"
#include "ratio_reporter.h"
#include "support/argv.h"
#include "vortelis.h"

namespace {

// Pixels are colour-table indices, one byte each, rows top to bottom without padding, so row y
// starts at y * width.
struct Image {
    int bits = 8;  // the code size: 5 with the image's own 32 colours, 8 with the global table
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

// An empty result stands for failure, whether the run ended badly or giflib could not read the
// file; both benchmarks test for it. The script's 299 empty polls and then the key make 300 polls.
std::vector<Image> RecordedImages() {
    const std::string path = "/tmp/lzw_bench_" + std::to_string(getpid()) + ".gif";
    std::vector<std::string> args = {
        "vortelis", "--headless", "--clock", "45000.5", "--keys", "x0{Enter}{polls:299}x", "--record", path};
    std::vector<char*> argv = suite_test::ArgvOf(args);
    std::vector<Image> images;
    if (console::RunProgram(static_cast<int>(args.size()), argv.data(), "vortelis", vortelis::Run) != 0)
        return images;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (gif && DGifSlurp(gif) == GIF_OK) {
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& saved = gif->SavedImages[i];
            const GifImageDesc& d = saved.ImageDesc;
            Image image;
            // An image without its own colour map uses the global table, hence 8 bits.
            image.bits = d.ColorMap ? d.ColorMap->BitsPerPixel : 8;
            image.width = d.Width;
            image.height = d.Height;
            // The raster belongs to giflib and is freed by DGifCloseFile, so the pixels are copied
            // out first.
            image.pixels.assign(saved.RasterBits,
                                saved.RasterBits + static_cast<std::size_t>(d.Width) * d.Height);
            images.push_back(std::move(image));
        }
    }
    // The handle is null only when opening failed; after a failed DGifSlurp it still has to be
    // closed.
    if (gif)
        DGifCloseFile(gif, &code);
    std::remove(path.c_str());
    return images;
}

// The first call records and later calls return the same vector, a failed, empty one included.
// Both benchmarks call this before their timed loop, which keeps the recording out of the figures.
const std::vector<Image>& Images() {
    static const std::vector<Image> images = RecordedImages();
    return images;
}

// giflib takes the return value as the number of bytes written, so returning the full length
// reports success while the data is dropped and no file output is timed.
int CountBytes(GifFileType*, const GifByteType*, int length) {
    return length;
}

void BM_RecorderCoder(benchmark::State& state) {
    const std::vector<Image>& images = Images();
    // SkipWithError does not leave the function; it makes the loop below run no iterations.
    if (images.empty())
        state.SkipWithError("recording failed");
    console::detail::GifLzwEncoder coder;
    std::size_t bytes = 0, pixels = 0;
    for (auto _ : state) {
        // Reset in each iteration, so the counters describe one pass over the images and not the
        // sum of all passes.
        bytes = pixels = 0;
        for (const Image& image : images) {
            coder.Begin(image.bits);
            // Pixels go in a row at a time, the same portions EGifPutLine gets below.
            for (int y = 0; y < image.height; ++y)
                coder.Add(image.pixels.data() + static_cast<std::size_t>(y) * image.width,
                          static_cast<std::size_t>(image.width));
            bytes += coder.Finish().size();
            pixels += image.pixels.size();
        }
    }
    state.counters["pixels"] = static_cast<double>(pixels);
    state.counters["coded_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RecorderCoder)->Unit(benchmark::kMillisecond);

void BM_Giflib(benchmark::State& state) {
    const std::vector<Image>& images = Images();
    if (images.empty())
        state.SkipWithError("recording failed");
    // Only the size of a colour table affects the coding, so all entries can be black.
    std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
    for (auto _ : state) {
        int code = 0;
        GifFileType* gif = EGifOpen(nullptr, CountBytes, &code);
        ColorMapObject* global = GifMakeMapObject(256, colours.data());
        EGifPutScreenDesc(gif, 640, 480, 8, 0, global);
        for (const Image& image : images) {
            // giflib takes the code size from the image's map, or from the global one if there is
            // none. A 5-bit image gets 1 << 5 = 32 entries, which matches coder.Begin(5).
            ColorMapObject* local =
                image.bits == 8 ? nullptr : GifMakeMapObject(1 << image.bits, colours.data());
            if (EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, local) == GIF_ERROR)
                state.SkipWithError("giflib failed");
            for (int y = 0; y < image.height; ++y)
                EGifPutLine(gif,
                            const_cast<GifPixelType*>(image.pixels.data()) +
                                static_cast<std::size_t>(y) * image.width,
                            image.width);
            // giflib keeps its own copy of the map, so this one must be freed here; null is
            // accepted.
            GifFreeMapObject(local);
        }
        EGifCloseFile(gif, &code);
        GifFreeMapObject(global);
    }
}
BENCHMARK(BM_Giflib)->Unit(benchmark::kMillisecond);

}  // namespace

// A ratio below 1 means the recorder's coder needs less CPU time than giflib.
int main(int argc, char** argv) {
    return suite_bench::RunWithRatio(argc, argv, "BM_RecorderCoder", "BM_Giflib",
                                     "recorder's coder / giflib (CPU time)");
}
