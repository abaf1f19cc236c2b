#pragma once
// A list that grows a block at a time, so that growing never copies what it holds: a vector's
// doubling needs its old and its new store at once, twice the memory at the peak.
#include <cstddef>
#include <memory>
#include <vector>

namespace console {

template <typename T, std::size_t kBlock = 4096>
class BlockList {
public:
    void push_back(const T& value) {
        if (size_ % kBlock == 0)
            blocks_.push_back(std::make_unique<T[]>(kBlock));
        blocks_.back()[size_ % kBlock] = value;
        ++size_;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

}  // namespace console
