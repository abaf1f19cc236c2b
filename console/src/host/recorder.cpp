#include "recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

#include "../palette.h"

namespace console {

namespace {

GifRecorder* g_active = nullptr;

constexpr std::int64_t kMaxDelay = 65535;  // a frame's delay field holds 16 bits
// A window presents more often than a GIF can usefully show (viewers stretch delays below 2
// hundredths), so its frames are stamped in steps of 2 hundredths and the latest frame of a
// step stands for it.
constexpr std::int64_t kWindowStep = 2;
// Frames of 16 colours carry their own 32-entry table (the standard 16 colours, index 16
// transparent), so their pixels are coded in 5 bits instead of 8.
constexpr int kSmallTableSize = 32;
constexpr int kSmallTransparent = 16;

int WriteToOutput(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<OutputFile*>(gif->UserData);
    return out->Write(data, static_cast<std::size_t>(length)) ? length : 0;
}

ColorMapObject* MakeMap(int size) {
    std::array<GifColorType, 256> colours{};
    const int standard = std::min(size, 256);
    for (int i = 0; i < standard; ++i) {
        const detail::Dac dac = detail::kPalette256[static_cast<std::size_t>(i)];
        colours[static_cast<std::size_t>(i)] = GifColorType{detail::DacTo8Bit(dac.r), detail::DacTo8Bit(dac.g),
                                                            detail::DacTo8Bit(dac.b)};
    }
    // Only the first 16 entries of a small table are ever shown; the rest stay black.
    if (size < 256)
        std::fill(colours.begin() + 16, colours.begin() + size, GifColorType{0, 0, 0});
    return GifMakeMapObject(size, colours.data());
}

struct MapHolder {
    ColorMapObject* global = MakeMap(256);
    ColorMapObject* small = MakeMap(kSmallTableSize);
    ~MapHolder() {
        GifFreeMapObject(global);
        GifFreeMapObject(small);
    }
};
const MapHolder& Maps() {
    static const MapHolder maps;
    return maps;
}

// The first x in [from, to) where rows a and b differ, or to; the last such x, or from - 1.
// Eight pixels at a time: the unchanged pixels beside the changed ones are many.
int FirstDifference(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
    int x = from;
    for (; x + 8 <= to && std::memcmp(a + x, b + x, 8) == 0; x += 8) {
    }
    while (x < to && a[x] == b[x])
        ++x;
    return x;
}
int LastDifference(const std::uint8_t* a, const std::uint8_t* b, int from, int to) {
    int x = to;
    for (; x - 8 >= from && std::memcmp(a + x - 8, b + x - 8, 8) == 0; x -= 8) {
    }
    while (x > from && a[x - 1] == b[x - 1])
        --x;
    return x - 1;
}

}  // namespace

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

GifRecorder* ActiveRecorder() { return g_active; }
void SetActiveRecorder(GifRecorder* recorder) { g_active = recorder; }

GifRecorder::~GifRecorder() {
    if (out_)
        Finish();
}

bool GifRecorder::Begin(OutputFile& out, const HostOptions& options, std::string& error) {
    out_ = &out;
    headless_ = options.kind == HostKind::Headless;
    every_ = options.record_every;
    delay_ = options.record_delay;
    if (options.record_limit)
        limit_ = std::max<std::int64_t>(1, std::llround(*options.record_limit * 100));
    const std::size_t size = static_cast<std::size_t>(kWidth) * kHeight;
    shown_.assign(size, 0);
    pending_.assign(size, 0);
    scratch_.assign(size, 0);
    line_.resize(kWidth);

    int code = 0;
    gif_ = EGifOpen(out_, WriteToOutput, &code);
    if (!gif_) {
        const char* why = GifErrorString(code);
        error = why ? why : "cannot start the GIF";
        failed_ = done_ = true;
        return false;
    }
    EGifSetGifVersion(gif_, true);
    static const GifByteType kLoopForever[3] = {1, 0, 0};
    if (EGifPutScreenDesc(gif_, kWidth, kHeight, 8, 0, Maps().global) == GIF_ERROR ||
        EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, kLoopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR || out_->failed()) {
        const char* why = GifErrorString(gif_->Error);
        error = why ? why : "write failed";
        failed_ = true;
        Stop();
        return false;
    }
    return true;
}

void GifRecorder::Polled() {
    if (done_)
        return;
    if (polls_++ % every_ != 0)
        return;
    CaptureScreen(static_cast<std::int64_t>(frames_) * delay_);
}

void GifRecorder::Presented(const std::uint8_t* indices, int width, int height) {
    if (done_)
        return;
    const std::int64_t now = clock_ms_();
    if (frames_ == 0)
        start_ms_ = now;
    const std::int64_t elapsed = now - start_ms_;
    Capture(elapsed / (10 * kWindowStep) * kWindowStep, indices, width, height);
}

void GifRecorder::CaptureScreen(std::int64_t stamp) {
    detail::RenderIndices(native_);
    const detail::ScreenSize size = detail::DisplaySize();
    Capture(stamp, native_.data(), size.width, size.height);
}

void GifRecorder::Capture(std::int64_t stamp, const std::uint8_t* indices, int width, int height) {
    ++frames_;
    if (stamp >= limit_) {
        if (have_pending_)
            Emit(limit_ - pending_stamp_);
        Stop();
        return;
    }
    Compose(scratch_, indices, width, height);
    if (have_pending_ && stamp != pending_stamp_) {
        if (scratch_ == pending_)
            return;  // the pending frame just stays on longer
        Emit(stamp - pending_stamp_);
        if (done_)
            return;
    }
    // A frame stamped like the pending one replaces it.
    std::swap(pending_, scratch_);
    pending_stamp_ = stamp;
    have_pending_ = true;
}

void GifRecorder::Compose(std::vector<std::uint8_t>& canvas, const std::uint8_t* indices, int width, int height) {
    const std::size_t stride = static_cast<std::size_t>(std::max(width, 0));
    width = std::clamp(width, 0, kWidth);  // no mode is larger; this only guards the canvas
    height = std::clamp(height, 0, kHeight);
    const int left = (kWidth - width) / 2, top = (kHeight - height) / 2;
    std::uint8_t* out = canvas.data();
    std::fill_n(out, static_cast<std::size_t>(top) * kWidth, std::uint8_t{0});
    std::fill(out + static_cast<std::size_t>(top + height) * kWidth, out + canvas.size(), std::uint8_t{0});
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = indices + static_cast<std::size_t>(y) * stride;
        std::uint8_t* row = out + static_cast<std::size_t>(top + y) * kWidth;
        std::fill_n(row, left, std::uint8_t{0});
        std::memcpy(row + left, src, static_cast<std::size_t>(width));
        std::fill(row + left + width, row + kWidth, std::uint8_t{0});
    }
}

void GifRecorder::Emit(std::int64_t delay) {
    // A delay too long for one frame continues in frames that change nothing.
    do {
        const std::int64_t part = std::min(delay, kMaxDelay);
        if (!WriteImage(part)) {
            failed_ = true;
            Stop();
            return;
        }
        std::swap(shown_, pending_);
        have_shown_ = true;
        delay -= part;
        if (delay > 0)
            pending_ = shown_;
    } while (delay > 0);
}

bool GifRecorder::WriteImage(std::int64_t delay) {
    // The rectangle that changed; the first image covers the whole screen. A row that differs
    // is searched only outside the columns found so far.
    int x1 = 0, y1 = 0, x2 = kWidth - 1, y2 = kHeight - 1;
    if (have_shown_) {
        x1 = kWidth, y1 = kHeight, x2 = -1, y2 = -1;
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* a = shown_.data() + static_cast<std::size_t>(y) * kWidth;
            const std::uint8_t* b = pending_.data() + static_cast<std::size_t>(y) * kWidth;
            if (std::memcmp(a, b, kWidth) == 0)
                continue;
            x1 = FirstDifference(a, b, 0, x1);
            x2 = LastDifference(a, b, x2 + 1, kWidth);
            y1 = std::min(y1, y), y2 = y;
        }
        if (x2 < 0)
            x1 = y1 = x2 = y2 = 0;  // nothing changed: one unchanged pixel carries the delay
    }
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    const std::size_t first_row = static_cast<std::size_t>(y1) * kWidth + static_cast<std::size_t>(x1);

    // Which colours the changed pixels use, to pick the table and a transparent index; the
    // unchanged ones are written as that index. They mark an entry above 255 instead, which
    // spares a branch per pixel.
    std::array<bool, 512> used{};
    const unsigned unchanged = have_shown_ ? 1 : 0;
    for (int y = 0; y < h; ++y) {
        const std::size_t row = first_row + static_cast<std::size_t>(y) * kWidth;
        const std::uint8_t* now = pending_.data() + row;
        const std::uint8_t* before = shown_.data() + row;
        for (int x = 0; x < w; ++x)
            used[now[x] | (unchanged & static_cast<unsigned>(now[x] == before[x])) << 8] = true;
    }
    const bool small = std::none_of(used.begin() + 16, used.begin() + 256, [](bool u) { return u; });
    int transparent = NO_TRANSPARENT_COLOR;
    if (have_shown_) {
        if (small) {
            transparent = kSmallTransparent;
        } else {
            const auto free_index = std::find(used.begin(), used.begin() + 256, false);
            if (free_index != used.begin() + 256)
                transparent = static_cast<int>(free_index - used.begin());
        }
    }

    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = static_cast<int>(delay);
    gcb.TransparentColor = transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&gcb, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR)
        return false;
    FreeImageTable();
    if (EGifPutImageDesc(gif_, x1, y1, w, h, false, small ? Maps().small : nullptr) == GIF_ERROR)
        return false;
    // The pixels are coded here and handed to giflib as finished data sub-blocks (giflib has
    // written the code size with the image descriptor).
    const int bits = (small ? Maps().small : Maps().global)->BitsPerPixel;
    lzw_.Begin(bits);
    std::uint8_t* const line = line_.data();
    for (int y = 0; y < h; ++y) {
        const std::size_t row = first_row + static_cast<std::size_t>(y) * kWidth;
        const std::uint8_t* now = pending_.data() + row;
        const std::uint8_t* before = shown_.data() + row;
        if (transparent >= 0) {
            const auto clear = static_cast<std::uint8_t>(transparent);
            for (int x = 0; x < w; ++x)
                line[x] = now[x] == before[x] ? clear : now[x];
            now = line;
        }
        lzw_.Add(now, static_cast<std::size_t>(w));
    }
    const std::vector<std::uint8_t>& data = lzw_.Finish();
    for (std::size_t at = 0; at < data.size(); at += std::size_t{data[at]} + 1)
        if ((at == 0 ? EGifPutCode(gif_, bits, &data[at]) : EGifPutCodeNext(gif_, &data[at])) == GIF_ERROR)
            return false;
    if (EGifPutCodeNext(gif_, nullptr) == GIF_ERROR)  // the empty block that ends the image
        return false;
    return !out_->failed();
}

// giflib keeps a copy of the latest image's local table, and drops it without freeing it when
// the next image has none or the file is closed.
void GifRecorder::FreeImageTable() {
    if (gif_ && gif_->Image.ColorMap) {
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
    }
}

void GifRecorder::Stop() { done_ = true; }

bool GifRecorder::Finish() {
    if (!out_)
        return !failed_;
    if (!done_) {
        // The screen as the run left it becomes the last frame unless the pending one shows
        // it already; the last frame stays on for one frame's delay.
        std::int64_t end = 0;
        if (headless_) {
            end = static_cast<std::int64_t>(frames_) * delay_;
        } else if (frames_ > 0) {
            const std::int64_t elapsed = clock_ms_() - start_ms_;
            end = elapsed / (10 * kWindowStep) * kWindowStep;
        }
        const std::int64_t hold = headless_ ? delay_ : kWindowStep;
        if (end < limit_) {
            detail::RenderIndices(native_);
            const detail::ScreenSize size = detail::DisplaySize();
            Compose(scratch_, native_.data(), size.width, size.height);
            if (!have_pending_ || (scratch_ != pending_ && end == pending_stamp_)) {
                std::swap(pending_, scratch_);
                pending_stamp_ = end;
                have_pending_ = true;
                end += hold;
            } else if (scratch_ != pending_) {
                Emit(end - pending_stamp_);
                std::swap(pending_, scratch_);
                pending_stamp_ = end;
                end += hold;
            } else if (end == pending_stamp_) {
                end += hold;
            }
        }
        if (!done_ && have_pending_)
            Emit(std::min(end, limit_) - pending_stamp_);
        Stop();
    }
    if (gif_) {
        FreeImageTable();
        int code = 0;
        if (EGifCloseFile(gif_, &code) == GIF_ERROR)
            failed_ = true;
        gif_ = nullptr;
    }
    if (out_->failed())
        failed_ = true;
    out_ = nullptr;
    return !failed_;
}

}  // namespace console
