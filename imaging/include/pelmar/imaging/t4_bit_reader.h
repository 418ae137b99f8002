// Reads a T.4 bit stream: stream bit n is bit (n mod 8) of byte n / 8 (16-bit little-endian
// words, read byte-wise so the host's byte order does not matter). Every read is bounded by
// the data's end; bits beyond it read as 0 and are never consumed as part of a code.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace pelmar::imaging::t4 {

class BitReader {
  public:
    explicit BitReader(std::span<const uint8_t> data, size_t bitPosition = 0)
        : data_(data.data()), size_(data.size()), position_(bitPosition) {}

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    size_t position() const { return position_; }
    void setPosition(size_t bit) { position_ = bit; }
    size_t totalBits() const { return size_ * 8; }
    size_t remaining() const { return position_ < totalBits() ? totalBits() - position_ : 0; }

    // A stream position as a 16-bit word index and a bit offset within that word.
    size_t word() const { return position_ / 16; }
    int bitInWord() const { return static_cast<int>(position_ % 16); }

    // Up to 56 bits from the current position, first stream bit in bit 0; 0 past the end.
    uint64_t peek() const {
        size_t byte = position_ >> 3;
        if (byte + 8 <= size_) {
            uint64_t value;
            std::memcpy(&value, data_ + byte, 8);
            return littleEndian(value) >> (position_ & 7);
        }
        uint64_t value = 0;
        for (size_t i = 0; byte + i < size_ && i < 8; ++i)
            value |= static_cast<uint64_t>(data_[byte + i]) << (8 * i);
        return value >> (position_ & 7);
    }

    void skip(size_t bits) { position_ += bits; }
    void alignTo(size_t bits) { position_ = (position_ + bits - 1) / bits * bits; }

    // Advances to just behind the next EOL (eleven 0 bits and a 1). Returns false when the data
    // ends first; the position then stays where a later search, with more data, must resume.
    bool findEol() {
        // Usually the EOL follows within the next word: settle that without a loop.
        if ((position_ >> 3) + 8 <= size_) {
            uint64_t window = peek();
            if (window != 0) {
                int firstOne = std::countr_zero(window);
                if (firstOne >= 11 && firstOne < 56) {
                    position_ += static_cast<size_t>(firstOne) + 1;
                    return true;
                }
            }
        }
        return findEolFrom();
    }

  private:
    bool findEolFrom();
    static uint64_t littleEndian(uint64_t value) {
        if constexpr (std::endian::native == std::endian::little)
            return value;
        else
            return __builtin_bswap64(value);
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_;
};

}  // namespace pelmar::imaging::t4
