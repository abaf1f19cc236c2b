/*
 * Decode slurps the whole file, then paints its images in order onto one running canvas and copies
 * that canvas into a Frame after each, so a test can look at any moment without replaying. Times
 * are running sums of the delays. Failures come back as ok false with error set, and the giflib
 * handle is closed on each path that opened it.
 */
#pragma once
// Reads a --record GIF with giflib and composes it image by image, as a viewer shows it.
#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace suite_test {

constexpr int kScreenW = 640, kScreenH = 480;
using Rgb = std::array<std::uint8_t, 3>;

// The screen after each image of a GIF, with the time it starts at and lasts.
struct Frame {
    int start = 0, delay = 0;  // hundredths of a second
    int left = 0, top = 0, width = 0, height = 0;
    // Row by row from the top, the whole canvas and not just this image's rectangle.
    std::vector<Rgb> screen;  // kScreenW * kScreenH
    // Set once this or an earlier image has painted the pixel, which tells painted black from
    // never painted.
    std::vector<bool> painted;
};
struct Animation {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    std::vector<Frame> frames;
    int duration() const { return frames.empty() ? 0 : frames.back().start + frames.back().delay; }
    // The frame on show at time t.
    const Frame* at(int t) const {
        const Frame* shown = nullptr;
        for (const Frame& f : frames)
            if (f.start <= t)
                shown = &f;
        return shown;
    }
};

inline Animation Decode(const std::string& path) {
    Animation a;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) {
        a.error = std::string("open: ") + GifErrorString(code);
        return a;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        a.error = std::string("slurp: ") + GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return a;
    }
    a.width = gif->SWidth;
    a.height = gif->SHeight;
    std::vector<Rgb> screen(static_cast<std::size_t>(a.width * a.height), Rgb{});
    std::vector<bool> painted(screen.size(), false);
    int time = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock gcb{};
        // Without a control block no raster value may count as transparent, and the delay is 0.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        // These two modes leave the image in place, so painting over the same canvas is enough.
        if (gcb.DisposalMode != DISPOSAL_UNSPECIFIED && gcb.DisposalMode != DISPOSE_DO_NOT) {
            a.error = "image " + std::to_string(i) + " uses a disposal this test does not compose";
            DGifCloseFile(gif, &code);
            return a;
        }
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || d.Left < 0 || d.Top < 0 || d.Left + d.Width > a.width || d.Top + d.Height > a.height) {
            a.error = "image " + std::to_string(i) + " has no colour table or lies off the screen";
            DGifCloseFile(gif, &code);
            return a;
        }
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int v = image.RasterBits[y * d.Width + x];
                if (v == gcb.TransparentColor)
                    continue;
                const std::size_t at = static_cast<std::size_t>((d.Top + y) * a.width + d.Left + x);
                // An index beyond the colour table takes entry 0.
                const GifColorType c = map->Colors[v < map->ColorCount ? v : 0];
                screen[at] = Rgb{c.Red, c.Green, c.Blue};
                painted[at] = true;
            }
        Frame f;
        f.start = time;
        f.delay = gcb.DelayTime;
        f.left = d.Left, f.top = d.Top, f.width = d.Width, f.height = d.Height;
        f.screen = screen;
        f.painted = painted;
        time += gcb.DelayTime;
        a.frames.push_back(std::move(f));
    }
    DGifCloseFile(gif, &code);
    a.ok = true;
    return a;
}

}  // namespace suite_test
