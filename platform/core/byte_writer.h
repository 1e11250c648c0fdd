// ByteWriter: the little-endian writer that matches ByteReader, for the generator of the data set and of
// test fixtures (maps, WADs, damaged copies).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class ByteWriter {
public:
    // Appends to out.
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out), pos_(out.size()) {}
    // Writes over out from `at` on (zero-filling up to `at` first when out is shorter), growing it when a
    // write runs past its end.
    ByteWriter(std::vector<uint8_t>& out, size_t at) : out_(out), pos_(at)
    {
        if (at > out.size())
            out.resize(at, 0);
    }

    size_t pos() const { return pos_; }

    void u8(uint8_t v) { put(v); }
    void u16(uint16_t v) { le(v); }
    void u32(uint32_t v) { le(v); }
    void i16(int16_t v) { le(uint16_t(v)); }
    void i32(int32_t v) { le(uint32_t(v)); }
    void f32(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        le(bits);
    }
    void bytes(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        if (pos_ == out_.size()) { // appending, the common case: one insert for large payloads
            out_.insert(out_.end(), p, p + n);
            pos_ += n;
            return;
        }
        for (size_t i = 0; i < n; ++i)
            put(p[i]);
    }
    // A fixed-size text field of `width` bytes: the text cut to width - 1, then NULs.
    void fixedText(const char* text, size_t width)
    {
        size_t n = width ? strnlen(text, width - 1) : 0;
        bytes(text, n);
        for (size_t i = n; i < width; ++i)
            put(0);
    }
    // Zero bytes until the position is a multiple of `alignment`.
    void align(size_t alignment)
    {
        while (pos_ % alignment)
            put(0);
    }

private:
    template <class T> void le(T v)
    {
        for (size_t i = 0; i < sizeof(T); ++i)
            put(uint8_t(uint64_t(v) >> (8 * i)));
    }
    void put(uint8_t b)
    {
        if (pos_ < out_.size())
            out_[pos_] = b;
        else
            out_.push_back(b);
        ++pos_;
    }

    std::vector<uint8_t>& out_;
    size_t pos_;
};
