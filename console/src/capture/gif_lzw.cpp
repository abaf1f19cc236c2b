#include "capture/gif_lzw.h"

#include <algorithm>

namespace console::detail {

// Adds a code. The bits are stored 32 at a time, the first bit in the lowest bit of the first
// byte; as in giflib, the width grows after a code that went out when the next new string's
// code did not fit.
inline void GifLzwEncoder::Put(State& s, std::uint8_t* data, std::uint32_t code) {
    s.bits |= std::uint64_t{code} << s.bit_count;
    s.bit_count += s.width;
    if (s.bit_count >= 32) {
        std::uint8_t* at = data + s.size;
        for (int i = 0; i < 4; ++i)
            at[i] = static_cast<std::uint8_t>(s.bits >> (8 * i));
        s.size += 4;
        s.bits >>= 32;
        s.bit_count -= 32;
    }
    if (s.next >> s.width)
        ++s.width;
}

void GifLzwEncoder::StartOver(State& s) {
    for (std::size_t i = 0; i < s.assigned; ++i)
        table_[assigned_[i]] = 0;
    s.assigned = 0;
    s.next = clear_code_ + 2;  // after the clear code and the end code
    s.width = bits_ + 1;
}

void GifLzwEncoder::Reserve(std::size_t pixels) {
    // A code (at most 12 bits) per pixel and a clear code per 4094 codes, stored 4 bytes at a time.
    const std::size_t need = state_.size + 2 * pixels + 8;
    if (data_.size() < need)
        data_.resize(std::max(need, 2 * data_.size()));
}

void GifLzwEncoder::Begin(int bits) {
    // Allocated once for the widest pixels; Finish leaves the table all zero again, and so
    // does this for an image left unfinished.
    table_.resize(std::size_t{1} << (8 + kMaxBits));
    assigned_.resize(kCodeLimit);
    StartOver(state_);
    bits_ = bits;
    clear_code_ = 1u << bits;
    state_ = State{};
    started_ = false;
    StartOver(state_);
    Reserve(1);
    Put(state_, data_.data(), clear_code_);
}

void GifLzwEncoder::Add(const std::uint8_t* pixels, std::size_t count) {
    if (count == 0)
        return;
    if (!started_) {
        state_.current = *pixels++;
        --count;
        started_ = true;
    }
    Reserve(count);
    State s = state_;  // a local copy the compiler can keep in registers
    std::uint8_t* const data = data_.data();
    std::uint16_t* const table = table_.data();
    std::uint32_t* const assigned = assigned_.data();
    for (const std::uint8_t* const end = pixels + count; pixels != end; ++pixels) {
        const std::uint32_t pixel = *pixels;
        const std::uint32_t key = pixel << kMaxBits | s.current;
        if (const std::uint32_t known = table[key]) {
            s.current = known;
            continue;
        }
        // A string not in the table: the known part goes out, and the whole becomes the next
        // code unless the table is full, which starts it over.
        Put(s, data, s.current);
        s.current = pixel;
        if (s.next == kCodeLimit) {
            Put(s, data, clear_code_);
            StartOver(s);
        } else {
            table[key] = static_cast<std::uint16_t>(s.next++);
            assigned[s.assigned++] = key;
        }
    }
    state_ = s;
}

const std::vector<std::uint8_t>& GifLzwEncoder::Finish() {
    State& s = state_;
    Reserve(4);
    if (started_)
        Put(s, data_.data(), s.current);
    Put(s, data_.data(), clear_code_ + 1);  // the end code
    for (; s.bit_count > 0; s.bit_count -= 8) {
        data_[s.size++] = static_cast<std::uint8_t>(s.bits);
        s.bits >>= 8;
    }
    blocks_.clear();
    for (std::size_t at = 0; at < s.size; at += 255) {
        const std::size_t length = std::min<std::size_t>(255, s.size - at);
        blocks_.push_back(static_cast<std::uint8_t>(length));
        blocks_.insert(blocks_.end(), data_.begin() + static_cast<std::ptrdiff_t>(at),
                       data_.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    StartOver(s);
    return blocks_;
}

}  // namespace console::detail
