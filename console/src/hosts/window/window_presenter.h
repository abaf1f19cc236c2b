#pragma once
// Shows frames of colour indices in an SDL window, through the mode's palette, scaled
// nearest-neighbour to the largest picture that fits (presentation_geometry.h), at 4:3 or
// with square pixels; or in the fit mode filling the window at those proportions, sharp
// bilinear: nearest-neighbour to a whole number of pixels first, then linearly to the size.
//
// A GPU renderer scales and shows the frame for almost nothing. Without one the presenter
// scales the frame into the window's pixels itself: an OpenGL renderer that rasterises in
// software (llvmpipe, on machines without a GPU) costs several times as much for the same
// picture, and SDL's software renderer takes two passes where one does.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "hosts/window/presentation_geometry.h"
#include "run/options.h"

namespace console::window {

class WindowPresenter {
public:
    // Chooses how to present in window, which must outlive the presenter, at the given aspect,
    // in the fit mode or at whole scales.
    WindowPresenter(SDL_Window* window, Aspect aspect, bool fit);
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Shows width * height indices, row by row; palette: rgb triplets.
    void Show(const std::uint8_t* indices, int width, int height,
              const std::array<std::uint8_t, 256 * 3>& palette);
    // The window's connection is lost: the renderer and its textures are left as they are,
    // never destroyed.
    void Abandon() {
        renderer_ = nullptr;
        texture_ = nullptr;
        prescaled_ = nullptr;
    }

    // The fit mode (Alt+F) on or off, from the next frame.
    void ToggleFit() { fit_ = !fit_; }
    bool fit() const { return fit_; }

private:
    detail::PictureRect Picture(int output_w, int output_h, int width, int height) const;
    void ChooseRenderer();
    void ShowWithRenderer(const std::uint8_t* indices, int width, int height,
                          const std::array<std::uint8_t, 256 * 3>& palette);
    void ShowOnSurface(const std::uint8_t* indices, int width, int height,
                       const std::array<std::uint8_t, 256 * 3>& palette);
    void Upload(const std::uint8_t* indices, int width, int height);
    SDL_Texture* Prescaled(int width, int height, const detail::PictureRect& picture);
    void ScaleNearest(SDL_Surface* target, const detail::PictureRect& fit, const std::uint8_t* indices,
                      int width, int height);
    void ScaleSharp(SDL_Surface* target, const detail::PictureRect& fit, const std::uint8_t* indices,
                    int width, int height);

    SDL_Window* window_;
    Aspect aspect_;
    bool fit_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* prescaled_ = nullptr;  // the fit mode's first step, a render target
    int prescaled_w_ = 0, prescaled_h_ = 0;
    SDL_Surface* staging_ = nullptr;  // only for windows whose pixels are not 32 bits
    int texture_w_ = 0, texture_h_ = 0;
    std::vector<int> columns_;                              // source column of each output column
    std::vector<detail::SharpTap> column_taps_, row_taps_;  // the fit mode's, in the window's pixels
    std::array<Uint32, 256> lut_{};
};

}  // namespace console::window
