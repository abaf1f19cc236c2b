/*
 * Turns each frame of palette indices into 32-bit pixels and puts them in an SDL window by one of
 * two paths. The constructor picks the path, and from then on a set renderer_ means the GPU path
 * and a null one the window's own surface. Show refills lut_ from the palette on either path, in
 * the layout of the pixels about to be written, so a palette change needs no invalidation.
 * Textures, the staging surface and the scaling tables outlive a frame, and the output size is
 * asked for each time, so a resize or a toggled fit mode takes effect at the next Show.
 */
#include "hosts/window/window_presenter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "hosts/window/accelerated_display.h"
#include "hosts/window/presentation_geometry.h"

namespace console::window {

using detail::FitPicture;
using detail::PictureRect;
using detail::SharpTap;

namespace {

// p and q weighed (256 - weight) to weight, each of their four bytes on its own (the pixels of
// a 32-bit format of 8-bit channels, in whatever order).
inline Uint32 Blend(Uint32 p, Uint32 q, int weight) {
    // Only a shortcut: the sums below would give p back too, since p * 256 + 128 shifted down by 8
    // is p.
    if (weight == 0)
        return p;
    const Uint32 w = static_cast<Uint32>(weight), v = 256 - w;
    // Two bytes are worked on at once, each in a 16-bit lane. The weights add up to 256, so a lane
    // reaches at most 255 * 256 + 128 = 65408 and cannot carry into its neighbour. The 0x80 in
    // each lane rounds: 0 and 255 at weight 64 give (255 * 64 + 128) >> 8 = 64.
    const Uint32 odd = (((p & 0x00FF00FFu) * v + (q & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    // The other two bytes are moved down before the multiplication, and their results already lie
    // in the high half of each lane, so a mask alone puts them back in place.
    const Uint32 even =
        (((p >> 8) & 0x00FF00FFu) * v + ((q >> 8) & 0x00FF00FFu) * w + 0x00800080u) & 0xFF00FF00u;
    return odd | even;
}

// A loss of 0 means the channel keeps all eight of its bits, which the byte lanes of Blend depend
// on.
bool EightBitChannels(const SDL_PixelFormat* format) {
    return format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 && format->Bloss == 0;
}

}  // namespace

WindowPresenter::WindowPresenter(SDL_Window* window, Aspect aspect, bool fit)
    : window_(window), aspect_(aspect), fit_(fit) {
    ChooseRenderer();
}

WindowPresenter::~WindowPresenter() {
    // The staging surface is freed even after Abandon, as it is plain memory. The textures go
    // before the renderer, because destroying a renderer frees its textures and would leave these
    // pointers dangling.
    SDL_FreeSurface(staging_);
    if (prescaled_)
        SDL_DestroyTexture(prescaled_);
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
}

void WindowPresenter::ChooseRenderer() {
    // SDL's video must be running by now: the driver name is null before that, and a string_view
    // cannot be made from null.
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    // A render driver named through the hint overrides the checks here: neither the video driver,
    // MayAccelerate nor the software OpenGL test below turns it down.
    const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    // Straight to the window's pixels where no GPU renderer can be had.
    if (!(asked && *asked) && (driver == "offscreen" || driver == "dummy" || !MayAccelerate(window_)))
        return;
    // No vsync: presenting must never hold the program up.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_ || (asked && *asked))
        return;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    // A prefix test, so the OpenGL ES renderers are examined too. A renderer of another API is
    // kept without a look at its device.
    if (std::string_view(info.name).rfind("opengl", 0) != 0)
        return;
    using GetString = const unsigned char* (*)(unsigned int);
    // Fetched through SDL, so nothing here links to OpenGL. The call needs a current context,
    // which the renderer has just made.
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
    const std::string_view gl = name ? reinterpret_cast<const char*>(name) : "";
    if (gl.find("llvmpipe") != std::string_view::npos || gl.find("softpipe") != std::string_view::npos ||
        gl.find("Software Rasterizer") != std::string_view::npos ||
        gl.find("swrast") != std::string_view::npos) {
        // Destroyed rather than just forgotten, since SDL does not allow a window's surface to be
        // used together with a renderer on the same window.
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
}

PictureRect WindowPresenter::Picture(int output_w, int output_h, int width, int height) const {
    return fit_ ? detail::FillPicture(output_w, output_h, width, height, aspect_)
                : FitPicture(output_w, output_h, width, height, aspect_);
}

void WindowPresenter::Show(const std::uint8_t* indices, int width, int height,
                           const std::array<std::uint8_t, 256 * 3>& palette) {
    if (renderer_)
        ShowWithRenderer(indices, width, height, palette);
    else
        ShowOnSurface(indices, width, height, palette);
}

void WindowPresenter::ShowWithRenderer(const std::uint8_t* indices, int width, int height,
                                       const std::array<std::uint8_t, 256 * 3>& palette) {
    // Packed as ARGB8888 with full alpha, the format of the texture: the triplet 255, 128, 0
    // becomes 0xFFFF8000.
    for (int i = 0; i < 256; ++i)
        lut_[i] = 0xFF000000u | (Uint32{palette[i * 3]} << 16) | (Uint32{palette[i * 3 + 1]} << 8) |
                  Uint32{palette[i * 3 + 2]};
    // Must come before texture_ is read below, as it may replace the texture or leave it null; the
    // frame is then only black.
    Upload(indices, width, height);
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const PictureRect fit = Picture(out_w, out_h, width, height);
    const SDL_Rect dst{fit.x, fit.y, fit.w, fit.h};
    // Prescaled draws into another render target, so it has to finish before the window is cleared
    // and drawn.
    SDL_Texture* shown = texture_ && fit_ ? Prescaled(width, height, fit) : texture_;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (shown)
        SDL_RenderCopy(renderer_, shown, nullptr, &dst);
    SDL_RenderPresent(renderer_);
}

// The fit mode's first step on the GPU: the frame's texture copied nearest-neighbour into a
// target a whole number of times its size, which the caller copies linearly to the picture.
// The frame's own texture where that is the picture's size already (nearest is then exact), or
// where the renderer has no targets.
SDL_Texture* WindowPresenter::Prescaled(int width, int height, const PictureRect& picture) {
    const detail::Prescale k = detail::SharpPrescale(picture, width, height);
    const int w = width * k.x, h = height * k.y;
    if ((w == picture.w && h == picture.h) || !SDL_RenderTargetSupported(renderer_))
        return texture_;
    // The target is kept while its size stays the same. If it cannot be made, the frame's own
    // texture is stretched nearest-neighbour instead, and the next frame tries again.
    if (!prescaled_ || prescaled_w_ != w || prescaled_h_ != h) {
        if (prescaled_)
            SDL_DestroyTexture(prescaled_);
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        prescaled_w_ = prescaled_h_ = 0;
        if (!prescaled_)
            return texture_;
        SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
        prescaled_w_ = w;
        prescaled_h_ = h;
    }
    if (SDL_SetRenderTarget(renderer_, prescaled_) != 0)
        return texture_;
    // Whole texture to whole target: every source pixel becomes a block of k.x by k.y. The copy is
    // opaque and covers everything, so the target needs no clearing.
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    // Back to the window, or the caller's clear and copy would land in the prescaled texture.
    SDL_SetRenderTarget(renderer_, nullptr);
    return prescaled_;
}

void WindowPresenter::Upload(const std::uint8_t* indices, int width, int height) {
    if (!texture_ || texture_w_ != width || texture_h_ != height) {
        if (texture_)
            SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width,
                                     height);
        // The old size is still recorded here, but the null texture_ makes the next frame try
        // again.
        if (!texture_)
            return;
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        texture_w_ = width;
        texture_h_ = height;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0)
        return;
    const std::uint8_t* src = indices;
    for (int y = 0; y < height; ++y, src += width) {
        // Rows are stepped in bytes by the pitch SDL returns, which may be more than width * 4.
        auto* dst = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(pixels) +
                                              static_cast<std::ptrdiff_t>(y) * pitch);
        for (int x = 0; x < width; ++x)
            dst[x] = lut_[src[x]];
    }
    SDL_UnlockTexture(texture_);
}

// Without a GPU renderer the frame is scaled straight into the window's pixels, in one pass.
void WindowPresenter::ShowOnSurface(const std::uint8_t* indices, int width, int height,
                                    const std::array<std::uint8_t, 256 * 3>& palette) {
    // Asked for at every frame, because a resize invalidates the surface. It belongs to the window
    // and is not freed here.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface)
        return;
    // The fit mode blends the bytes of the pixels, which needs a byte to each channel.
    const bool direct = fit_ ? EightBitChannels(surface->format) : surface->format->BytesPerPixel == 4;
    SDL_Surface* target = surface;
    if (!direct) {
        // An unusual window format: scale into 32-bit pixels and let SDL convert.
        if (!staging_ || staging_->w != surface->w || staging_->h != surface->h) {
            SDL_FreeSurface(staging_);
            staging_ =
                SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (!staging_)
                return;
        }
        target = staging_;
    }
    for (int i = 0; i < 256; ++i)
        lut_[i] = SDL_MapRGB(target->format, palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]);
    const PictureRect fit = Picture(target->w, target->h, width, height);
    if (SDL_MUSTLOCK(target))
        SDL_LockSurface(target);
    // The bars around the picture.
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    const std::size_t pitch = static_cast<std::size_t>(target->pitch);
    const Uint32 black = SDL_MapRGB(target->format, 0, 0, 0);
    // Blackens only what lies outside the picture, leaving the rest to the scaler, so no pixel is
    // written twice. With a target 1000 wide, fit.x 100 and fit.w 800, a row gets 100 black pixels
    // at the left and 100 from column 900. The picture must lie within the target.
    for (int y = 0; y < target->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(base + static_cast<std::size_t>(y) * pitch);
        if (y < fit.y || y >= fit.y + fit.h) {
            std::fill_n(row, target->w, black);
            continue;
        }
        std::fill_n(row, fit.x, black);
        std::fill_n(row + fit.x + fit.w, target->w - fit.x - fit.w, black);
    }
    if (fit_)
        ScaleSharp(target, fit, indices, width, height);
    else
        ScaleNearest(target, fit, indices, width, height);
    // Unlocked before the blit, which SDL does not allow on a locked surface.
    if (SDL_MUSTLOCK(target))
        SDL_UnlockSurface(target);
    if (!direct)
        SDL_BlitSurface(staging_, nullptr, surface, nullptr);
    SDL_UpdateWindowSurface(window_);
}

// Nearest neighbour: each output row is either converted through the palette once or copied
// from the row above it.
void WindowPresenter::ScaleNearest(SDL_Surface* target, const PictureRect& fit, const std::uint8_t* indices,
                                   int width, int height) {
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    const std::size_t pitch = static_cast<std::size_t>(target->pitch);
    columns_.resize(static_cast<std::size_t>(fit.w));
    // With width 320 and fit.w 800, output column 5 takes source column 5 * 320 / 800 = 2. As x
    // stays below fit.w, the result stays below width; the product is taken in 64 bits so that it
    // cannot overflow.
    for (int x = 0; x < fit.w; ++x)
        columns_[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<long long>(x) * width / fit.w);
    // No source row is -1, so the first output row is always converted and never copied from above
    // the picture.
    int previous = -1;
    for (int y = fit.y; y < fit.y + fit.h; ++y) {
        Uint32* out = reinterpret_cast<Uint32*>(base + static_cast<std::size_t>(y) * pitch) + fit.x;
        const int source = static_cast<int>(static_cast<long long>(y - fit.y) * height / fit.h);
        // Source rows never go backwards, so equal ones are neighbours and the row above is
        // already finished. At height 200 and fit.h 600, each source row is converted once and
        // copied twice.
        if (source == previous) {
            std::memcpy(out,
                        reinterpret_cast<Uint32*>(base + static_cast<std::size_t>(y - 1) * pitch) + fit.x,
                        static_cast<std::size_t>(fit.w) * sizeof(Uint32));
            continue;
        }
        previous = source;
        const std::uint8_t* in = indices + static_cast<std::size_t>(source) * static_cast<std::size_t>(width);
        for (int x = 0; x < fit.w; ++x)
            out[x] = lut_[in[columns_[static_cast<std::size_t>(x)]]];
    }
}

// Sharp bilinear in one pass, the two steps folded into the taps (presentation_geometry.h): an
// output pixel inside a source pixel is that pixel's colour, one where two meet their blend. A
// row whose taps are the row above's is a copy of it.
void WindowPresenter::ScaleSharp(SDL_Surface* target, const PictureRect& fit, const std::uint8_t* indices,
                                 int width, int height) {
    const detail::Prescale k = detail::SharpPrescale(fit, width, height);
    detail::SharpTaps(width, k.x, fit.w, column_taps_);
    detail::SharpTaps(height, k.y, fit.h, row_taps_);
    auto* base = static_cast<std::uint8_t*>(target->pixels);
    const std::size_t pitch = static_cast<std::size_t>(target->pitch);
    // Points into row_taps_, which must not be resized during the loop.
    const SharpTap* previous = nullptr;
    for (int y = fit.y; y < fit.y + fit.h; ++y) {
        Uint32* out = reinterpret_cast<Uint32*>(base + static_cast<std::size_t>(y) * pitch) + fit.x;
        const SharpTap& row = row_taps_[static_cast<std::size_t>(y - fit.y)];
        if (previous && row == *previous) {
            std::memcpy(out,
                        reinterpret_cast<Uint32*>(base + static_cast<std::size_t>(y - 1) * pitch) + fit.x,
                        static_cast<std::size_t>(fit.w) * sizeof(Uint32));
            continue;
        }
        previous = &row;
        const std::size_t stride = static_cast<std::size_t>(width);
        const std::uint8_t* a = indices + static_cast<std::size_t>(row.first) * stride;
        const std::uint8_t* b = indices + static_cast<std::size_t>(row.second) * stride;
        for (int x = 0; x < fit.w; ++x) {
            const SharpTap& column = column_taps_[static_cast<std::size_t>(x)];
            const Uint32 upper = Blend(lut_[a[column.first]], lut_[a[column.second]], column.weight);
            // Blends across first, then down. If the upper pair is 0 and 200 at column weight 128,
            // it gives 100; with a lower pair of 200 and 200 and row weight 64, the result is (100
            // * 192 + 200 * 64 + 128) >> 8 = 125. At row weight 0 the lower row would add nothing,
            // so its blends are skipped.
            out[x] = row.weight == 0
                         ? upper
                         : Blend(upper, Blend(lut_[b[column.first]], lut_[b[column.second]], column.weight),
                                 row.weight);
        }
    }
}

}  // namespace console::window
