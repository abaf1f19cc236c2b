#include "capture/recorder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/palette.h"

namespace console {

namespace {

constexpr std::int64_t kMaxDelay = 65535;  // a frame's delay field holds 16 bits
// A window presents more often than a GIF can usefully show (viewers stretch delays below 2
// hundredths), so its frames are stamped in steps of 2 hundredths and the latest frame of a
// step stands for it.
constexpr std::int64_t kWindowStep = 2;
// Frames of 16 colours carry their own 32-entry table (the standard 16 colours, index 16
// transparent), so their pixels are coded in 5 bits instead of 8.
constexpr int kSmallTableSize = 32;
constexpr int kSmallTransparent = 16;

// The blocks of the file, laid out as giflib lays them out, so that a recording is the same
// byte for byte as one giflib wrote.
constexpr int kNoTransparent = -1;

void PutBytes(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes)
        out.push_back(byte);
}

void PutWord(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// A colour table of 2^bits entries: the standard palette's first entries, and black beyond
// the 16 colours a small table shows.
void PutColourTable(std::vector<std::uint8_t>& out, int bits) {
    const int size = 1 << bits;
    for (int i = 0; i < size; ++i) {
        const detail::Dac dac = detail::kPalette256[static_cast<std::size_t>(i)];
        const bool shown = size == 256 || i < 16;
        out.push_back(shown ? detail::DacTo8Bit(dac.r) : 0);
        out.push_back(shown ? detail::DacTo8Bit(dac.g) : 0);
        out.push_back(shown ? detail::DacTo8Bit(dac.b) : 0);
    }
}

constexpr int kGlobalBits = 8;
constexpr int kSmallBits = 5;
static_assert(1 << kSmallBits == kSmallTableSize);

// Header, logical screen (8 bits of colour resolution, background 0, the global table) and
// the application extension that makes viewers loop forever.
void PutFileStart(std::vector<std::uint8_t>& out, int width, int height) {
    PutBytes(out, {'G', 'I', 'F', '8', '9', 'a'});
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(static_cast<std::uint8_t>(0x80 | (7 << 4) | (kGlobalBits - 1)));
    out.push_back(0);  // background
    out.push_back(0);  // aspect
    PutColourTable(out, kGlobalBits);
    PutBytes(out, {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
}

// The graphic control extension: left in place, the delay in hundredths, a transparent index.
void PutGraphicControl(std::vector<std::uint8_t>& out, int delay, int transparent) {
    PutBytes(out, {0x21, 0xF9, 4});
    out.push_back(static_cast<std::uint8_t>(1 << 2 | (transparent != kNoTransparent ? 1 : 0)));
    PutWord(out, delay);
    out.push_back(static_cast<std::uint8_t>(transparent));
    out.push_back(0);
}

// The image descriptor, its local table when it has one, and the LZW code size.
void PutImageStart(std::vector<std::uint8_t>& out, int x, int y, int width, int height, bool small) {
    out.push_back(0x2C);
    PutWord(out, x);
    PutWord(out, y);
    PutWord(out, width);
    PutWord(out, height);
    out.push_back(small ? static_cast<std::uint8_t>(0x80 | (kSmallBits - 1)) : 0);
    if (small)
        PutColourTable(out, kSmallBits);
    out.push_back(static_cast<std::uint8_t>(small ? kSmallBits : kGlobalBits));
}

constexpr std::uint8_t kTrailer = 0x3B;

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
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

GifRecorder::~GifRecorder() {
    if (open_)
        Finish();
}

bool GifRecorder::Begin(OutputFile& out, const RecordSettings& settings, std::string& error) {
    file_ = &out;
    return Start(settings, error);
}

bool GifRecorder::Begin(std::vector<std::uint8_t>& memory, const RecordSettings& settings,
                        std::string& error) {
    memory_ = &memory;
    return Start(settings, error);
}

bool GifRecorder::Start(const RecordSettings& settings, std::string& error) {
    open_ = true;
    at_polls_ = settings.at_polls;
    every_ = settings.every;
    delay_ = settings.delay;
    if (settings.limit)
        limit_ = std::max<std::int64_t>(1, std::llround(*settings.limit * 100));
    const std::size_t size = static_cast<std::size_t>(kWidth) * kHeight;
    shown_.assign(size, 0);
    pending_.assign(size, 0);
    scratch_.assign(size, 0);
    line_.resize(kWidth);

    block_.clear();
    PutFileStart(block_, kWidth, kHeight);
    if (!Put(block_)) {
        error = "write failed";
        failed_ = true;
        Stop();
        return false;
    }
    return true;
}

bool GifRecorder::Put(const std::vector<std::uint8_t>& bytes) {
    if (file_)
        return file_->Write(bytes.data(), bytes.size()) && !file_->failed();
    memory_->insert(memory_->end(), bytes.begin(), bytes.end());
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
    const detail::ScreenSize size = detail::DisplaySize();
    Capture(stamp, detail::ScreenIndices(native_), size.width, size.height);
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

void GifRecorder::Compose(std::vector<std::uint8_t>& canvas, const std::uint8_t* indices, int width,
                          int height) {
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

    // The table and the transparent index, as the colours of the changed pixels decide them; the
    // unchanged ones are written as that index.
    const ImageColours colours = ColoursOf(x1, y1, w, h);
    const bool small = colours.small;
    const int transparent = colours.transparent;

    block_.clear();
    PutGraphicControl(block_, static_cast<int>(delay), transparent);
    PutImageStart(block_, x1, y1, w, h, small);
    const int bits = small ? kSmallBits : kGlobalBits;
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
    // The data sub-blocks, and the empty block that ends the image.
    const std::vector<std::uint8_t>& data = lzw_.Finish();
    block_.insert(block_.end(), data.begin(), data.end());
    block_.push_back(0);
    return Put(block_);
}

GifRecorder::ImageColours GifRecorder::ColoursOf(int x1, int y1, int w, int h) const {
    // Whether a changed pixel lies beyond the 16 colours, and whether one is colour 0, the lowest
    // index a transparent one can take: one pass that the compiler vectorises, and usually all
    // that is needed. Before the first image every pixel counts as changed.
    const std::size_t first_row = static_cast<std::size_t>(y1) * kWidth + static_cast<std::size_t>(x1);
    const std::uint8_t all_changed = have_shown_ ? 0 : 0xFF;
    std::uint8_t beyond_16 = 0, zero = 0;
    for (int y = 0; y < h; ++y) {
        const std::size_t row = first_row + static_cast<std::size_t>(y) * kWidth;
        const std::uint8_t* now = pending_.data() + row;
        const std::uint8_t* before = shown_.data() + row;
        for (int x = 0; x < w; ++x) {
            const std::uint8_t changed = (now[x] != before[x] ? 0xFF : 0) | all_changed;
            beyond_16 |= now[x] & 0xF0 & changed;
            zero |= (now[x] == 0 ? 0xFF : 0) & changed;
        }
    }
    if (!have_shown_)  // the first image covers the screen: nothing is transparent
        return {beyond_16 == 0, kNoTransparent};
    if (beyond_16 == 0)
        return {true, kSmallTransparent};
    if (zero == 0)
        return {false, 0};
    // The lowest colour no changed pixel uses, from a count of them all; unchanged pixels mark
    // an entry above 255 instead, which spares a branch per pixel.
    std::array<bool, 512> used{};
    for (int y = 0; y < h; ++y) {
        const std::size_t row = first_row + static_cast<std::size_t>(y) * kWidth;
        const std::uint8_t* now = pending_.data() + row;
        const std::uint8_t* before = shown_.data() + row;
        for (int x = 0; x < w; ++x)
            used[now[x] | static_cast<unsigned>(now[x] == before[x]) << 8] = true;
    }
    const auto free_index = std::find(used.begin(), used.begin() + 256, false);
    return {false,
            free_index != used.begin() + 256 ? static_cast<int>(free_index - used.begin()) : kNoTransparent};
}

void GifRecorder::Stop() {
    done_ = true;
}

bool GifRecorder::Finish() {
    if (!open_)
        return !failed_;
    if (!done_) {
        // The screen as the run left it becomes the last frame unless the pending one shows
        // it already; the last frame stays on for one frame's delay.
        std::int64_t end = 0;
        if (at_polls_) {
            end = static_cast<std::int64_t>(frames_) * delay_;
        } else if (frames_ > 0) {
            const std::int64_t elapsed = clock_ms_() - start_ms_;
            end = elapsed / (10 * kWindowStep) * kWindowStep;
        }
        const std::int64_t hold = at_polls_ ? delay_ : kWindowStep;
        if (end < limit_) {
            const detail::ScreenSize size = detail::DisplaySize();
            Compose(scratch_, detail::ScreenIndices(native_), size.width, size.height);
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
    if (!failed_) {
        block_.assign(1, kTrailer);
        if (!Put(block_))
            failed_ = true;
    }
    if (file_ && file_->failed())
        failed_ = true;
    open_ = false;
    file_ = nullptr;
    memory_ = nullptr;
    return !failed_;
}

}  // namespace console
