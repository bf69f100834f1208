#pragma once

// Helpers shared by the fuzz targets: a reader that takes an input front to back (so seed inputs can
// be written by hand), and a check that stops the run with a message when a property fails.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace korva::fuzz {

// Reads an input front to back; past its end every read yields zeros or nothing.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool AtEnd() const { return position_ >= size_; }
    std::size_t Left() const { return size_ - position_; }

    std::uint8_t Byte() { return AtEnd() ? 0 : data_[position_++]; }
    std::uint16_t Word() {
        const std::uint16_t low = Byte();
        return static_cast<std::uint16_t>(low | (Byte() << 8));
    }
    std::int32_t Int32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    // Up to `count` bytes, fewer at the end of the input.
    std::vector<std::uint8_t> Bytes(std::size_t count) {
        const std::size_t n = std::min(count, Left());
        std::vector<std::uint8_t> out(data_ + position_, data_ + position_ + n);
        position_ += n;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

// A property of the code under test that must hold for every input.
[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "\nfuzz check failed at %s:%d: %s\n", file, line, what);
    std::abort();
}

} // namespace korva::fuzz

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::korva::fuzz::Fail(#condition, __FILE__, __LINE__);                                             \
    } while (false)
