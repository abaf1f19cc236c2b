// The recorder's LZW coder must code as giflib's EGifPutLine does: the same pixels written
// through either give the same file, byte for byte.
#include "capture/gif_lzw.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using console::detail::GifLzwEncoder;

int Append(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// A GIF of one image of these pixels (width * height, row by row), coded by giflib or, when
// encoder is given, by it (fed in pieces of sizes that do not follow the rows).
std::vector<std::uint8_t> Gif(int bits, int width, int height, const std::vector<std::uint8_t>& pixels,
                              GifLzwEncoder* encoder) {
    std::vector<std::uint8_t> out;
    int code = 0;
    GifFileType* gif = EGifOpen(&out, Append, &code);
    EXPECT_NE(gif, nullptr);
    if (!gif)
        return out;
    std::vector<GifColorType> colours(std::size_t{1} << bits, GifColorType{1, 2, 3});
    ColorMapObject* map = GifMakeMapObject(1 << bits, colours.data());
    EXPECT_NE(EGifPutScreenDesc(gif, width, height, bits, 0, map), GIF_ERROR);
    EXPECT_NE(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_ERROR);
    if (encoder) {
        encoder->Begin(bits);
        static constexpr std::size_t kPieces[] = {1, 0, 7, 300, 2, 4096, 33};
        for (std::size_t at = 0, i = 0; at < pixels.size(); ++i) {
            const std::size_t n = std::min(kPieces[i % std::size(kPieces)], pixels.size() - at);
            encoder->Add(pixels.data() + at, n);
            at += n;
        }
        const std::vector<std::uint8_t>& data = encoder->Finish();
        for (std::size_t at = 0; at < data.size(); at += std::size_t{data[at]} + 1) {
            EXPECT_GE(data[at], 1);
            EXPECT_NE(at == 0 ? EGifPutCode(gif, bits, &data[at]) : EGifPutCodeNext(gif, &data[at]),
                      GIF_ERROR);
        }
        EXPECT_NE(EGifPutCodeNext(gif, nullptr), GIF_ERROR);
    } else {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width, width, row.begin());
            EXPECT_NE(EGifPutLine(gif, row.data(), width), GIF_ERROR);
        }
    }
    EXPECT_NE(EGifCloseFile(gif, &code), GIF_ERROR);
    GifFreeMapObject(map);
    return out;
}

TEST(GifLzw, CodesAsGiflibDoes) {
    std::mt19937 random(7);
    struct Case {
        std::string name;
        int bits, width, height;
        std::function<std::uint8_t(int x, int y)> pixel;
    };
    const auto noise = [&random](int colours) {
        return [&random, colours](int, int) {
            return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, colours - 1)(random));
        };
    };
    const Case cases[] = {
        {"one pixel", 8, 1, 1, [](int, int) { return std::uint8_t{200}; }},
        // The table fills and starts over many times; the width grows from 9 to 12 bits.
        {"noise of 256 colours", 8, 640, 480, noise(256)},
        {"noise of 17 colours in 5 bits", 5, 318, 194, noise(17)},
        {"noise of 4 colours in 2 bits", 2, 97, 13, noise(4)},
        {"noise of 3 colours in 8 bits", 8, 320, 200, noise(3)},
        // Ever longer strings of one pixel.
        {"one colour", 8, 640, 480, [](int, int) { return std::uint8_t{0}; }},
        {"stripes", 5, 640, 400, [](int x, int y) { return static_cast<std::uint8_t>((x / 3 + y) % 16); }},
        {"gradient", 8, 256, 256, [](int x, int y) { return static_cast<std::uint8_t>(x ^ y); }},
    };
    // One coder for all cases: each image must start from a clean table, even after an image
    // left unfinished.
    GifLzwEncoder encoder;
    std::vector<std::uint8_t> abandoned(5000);
    for (std::uint8_t& p : abandoned)
        p = static_cast<std::uint8_t>(random());
    encoder.Begin(8);
    encoder.Add(abandoned.data(), abandoned.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                pixels.push_back(c.pixel(x, y));
        const std::vector<std::uint8_t> want = Gif(c.bits, c.width, c.height, pixels, nullptr);
        const std::vector<std::uint8_t> got = Gif(c.bits, c.width, c.height, pixels, &encoder);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
    }
}

}  // namespace
