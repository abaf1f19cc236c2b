#pragma once
// --record: the run as an animated GIF.
//
// Every mode is shown on one 640x480 logical screen, the largest screen any mode has, at its
// own size and centred: mode 12 fills it, the text mode (640x400) and mode 13 (320x200) sit in
// the middle with black around them. So a mode change in the middle of a run needs no new file
// and nothing is cropped. (Mode 13 is not enlarged: four times the pixels would cost four times
// the coding time and about three times the file.)
//
// A frame stores only the bounding rectangle of the pixels that changed since the frame before;
// inside it, unchanged pixels take a transparent index, so scattered points cost little. A
// frame that shows what the previous one showed only lengthens that frame's delay.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "capture/gif_lzw.h"
#include "core/core.h"
#include "files/output_file.h"

namespace console {

std::int64_t SteadyMilliseconds();

// What a recording takes its frames from and how long it lasts, as whoever starts it says.
struct RecordSettings {
    // The screen at every `every`-th call of PollKey, each frame `delay` hundredths of a second
    // long (a run without a display); otherwise the frames presented, with their real delays.
    bool at_polls = false;
    std::uint64_t every = 1;
    int delay = 4;
    std::optional<double> limit;  // seconds of the animation's own time
};

class GifRecorder {
public:
    static constexpr int kWidth = 640, kHeight = 480;

    GifRecorder() = default;
    GifRecorder(const GifRecorder&) = delete;
    GifRecorder& operator=(const GifRecorder&) = delete;
    ~GifRecorder();

    // Writes the file header to out, which must stay open until Finish; false (with error) if
    // that fails.
    bool Begin(OutputFile& out, const RecordSettings& settings, std::string& error);
    // The same into memory (the page's recordings, which it offers as a download).
    bool Begin(std::vector<std::uint8_t>& memory, const RecordSettings& settings, std::string& error);
    // Headless: one call of PollKey.
    void Polled();
    // Whether the headless host must report every call of PollKey.
    bool WantsPolls() const { return at_polls_ && !done_; }
    // Window: a frame has just been presented, as colour indices (width * height, row by row,
    // the prompt's cursor drawn in).
    void Presented(const std::uint8_t* indices, int width, int height);
    // Adds the screen as the run left it and ends the animation; the caller then commits the
    // file. False when anything could not be written.
    bool Finish();

    // The clock of window frames, in milliseconds; tests replace it.
    void SetClock(std::int64_t (*now_ms)()) { clock_ms_ = now_ms; }

private:
    void Capture(std::int64_t stamp, const std::uint8_t* indices, int width, int height);
    void CaptureScreen(std::int64_t stamp);
    void Compose(std::vector<std::uint8_t>& canvas, const std::uint8_t* indices, int width, int height);
    void Emit(std::int64_t delay);
    bool WriteImage(std::int64_t delay);
    // The colour table an image takes (the 16-colour one, or the global one) and its
    // transparent index (-1 for none), from the colours of the pixels of its rectangle that
    // changed since the image shown before.
    struct ImageColours {
        bool small;
        int transparent;
    };
    ImageColours ColoursOf(int x1, int y1, int w, int h) const;
    void Stop();
    bool Start(const RecordSettings& settings, std::string& error);
    bool Put(const std::vector<std::uint8_t>& bytes);

    // Where the bytes go: a file or memory.
    OutputFile* file_ = nullptr;
    std::vector<std::uint8_t>* memory_ = nullptr;
    bool open_ = false;  // between Begin and Finish
    bool failed_ = false;
    bool done_ = false;  // no more frames: the limit was reached or writing failed

    bool at_polls_ = true;
    std::uint64_t every_ = 1;
    std::int64_t delay_ = 4;
    std::int64_t limit_ = INT64_MAX;  // hundredths of a second
    std::uint64_t polls_ = 0;
    std::uint64_t frames_ = 0;  // captured frames (headless: their stamps are frames_ * delay_)
    std::int64_t (*clock_ms_)() = SteadyMilliseconds;
    std::int64_t start_ms_ = 0;

    // shown_: what the file shows so far; pending_: the latest frame, not yet written because
    // its delay is known only when the next different frame arrives; scratch_: a new capture;
    // native_: the text mode's screen rendered; line_: a row of an image as coded.
    std::vector<std::uint8_t> shown_, pending_, scratch_, native_, line_;
    std::vector<std::uint8_t> block_;  // the bytes of the file's next part
    bool have_pending_ = false;
    bool have_shown_ = false;
    std::int64_t pending_stamp_ = 0;
    detail::GifLzwEncoder lzw_;
};

}  // namespace console
