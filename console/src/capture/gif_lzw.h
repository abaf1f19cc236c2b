#pragma once
// The LZW coding of a GIF image's pixels for the recorder.
//
// It codes exactly as giflib's EGifPutLine does (the same greedy matching, the same moment to
// start a new code table, the same growth of the code width), so a recording is the same byte
// for byte, but faster: giflib's hashed search behind two library calls per pixel took a
// quarter of a recorded vortelis run. Here a string's code is one look-up in a table indexed by
// (pixel, code), in a loop the compiler keeps in registers.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace console::detail {

class GifLzwEncoder {
public:
    // Starts an image whose pixels are below 1 << bits (2 to 8, the image's colour table width).
    void Begin(int bits);
    // Codes the next pixels of the image, row after row.
    void Add(const std::uint8_t* pixels, std::size_t count);
    // Ends the image. Returns its data sub-blocks, each a length byte (1 to 255) and that many
    // bytes, without the empty block that closes them.
    const std::vector<std::uint8_t>& Finish();

private:
    static constexpr int kMaxBits = 12;
    static constexpr std::uint32_t kCodeLimit = (1u << kMaxBits) - 1;  // giflib starts over here

    struct State {
        std::uint32_t current;  // the code of the string matched so far
        std::uint32_t next;     // the code the next new string gets
        int width;              // bits per code
        std::uint64_t bits;     // coded bits not yet stored, the first in the lowest bit
        int bit_count;
        std::size_t size;      // bytes stored in data_
        std::size_t assigned;  // entries of assigned_ in use
    };

    static void Put(State& s, std::uint8_t* data, std::uint32_t code);
    void StartOver(State& s);
    void Reserve(std::size_t pixels);  // room in data_ for the codes of so many more pixels

    int bits_ = 8;
    std::uint32_t clear_code_ = 256;
    bool started_ = false;  // a first pixel was added
    State state_{};
    // table_[pixel << kMaxBits | code]: the code of that string extended by that pixel, 0 if
    // it has none (no string's code is 0: codes below the clear code are single pixels). Ordered
    // by pixel first, the entries a picture of few colours uses stay close together (in cache).
    // The entries set since the table started over are listed in assigned_ so that starting
    // over clears only those.
    std::vector<std::uint16_t> table_;
    std::vector<std::uint32_t> assigned_;
    std::vector<std::uint8_t> data_;    // the coded bytes, with room to spare
    std::vector<std::uint8_t> blocks_;  // the same in sub-blocks
};

}  // namespace console::detail
