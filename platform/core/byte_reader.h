// ByteReader: the one bounded little-endian reader every parser of outside input reads through.
// Errors are sticky: after the first short read or bad offset every further read yields zeros, so a
// parser can read a whole record and check ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

enum class ReadError : uint8_t { Ok, Truncated, BadOffset, BadCount, TooLong };

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), n_(data ? size : 0) {}

    bool ok() const { return err_ == ReadError::Ok; }
    ReadError error() const { return err_; }
    void fail(ReadError e)
    {
        if (ok())
            err_ = e;
    }
    size_t size() const { return n_; }
    size_t pos() const { return pos_; }
    size_t left() const { return n_ - pos_; }
    const uint8_t* data() const { return p_; }
    // Points at the current position; valid for left() bytes.
    const uint8_t* here() const { return p_ + pos_; }

    // Copies n bytes; on a short read copies nothing, zero-fills dst and sets Truncated.
    bool take(void* dst, size_t n)
    {
        if (!ok() || n > left()) {
            fail(ReadError::Truncated);
            if (n)
                std::memset(dst, 0, n);
            return false;
        }
        if (n)
            std::memcpy(dst, p_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool skip(size_t n)
    {
        if (!ok() || n > left()) {
            fail(ReadError::Truncated);
            return false;
        }
        pos_ += n;
        return true;
    }
    bool seek(size_t offset)
    {
        if (!ok() || offset > n_) {
            fail(ReadError::BadOffset);
            return false;
        }
        pos_ = offset;
        return true;
    }

    uint8_t u8() { return le<uint8_t>(); }
    uint16_t u16() { return le<uint16_t>(); }
    uint32_t u32() { return le<uint32_t>(); }
    uint64_t u64() { return le<uint64_t>(); }
    int8_t i8() { return int8_t(u8()); }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    float f32()
    {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

    // A fixed-size text field of `width` bytes: the text up to its first NUL, never past the field.
    std::string fixedText(size_t width)
    {
        if (!ok() || width > left()) {
            fail(ReadError::Truncated);
            return {};
        }
        if (width == 0)
            return {}; // an empty field of an empty buffer has no bytes to scan
        const char* s = reinterpret_cast<const char*>(p_ + pos_);
        size_t len = strnlen(s, width);
        pos_ += width;
        return std::string(s, len);
    }
    // Same, into a caller's buffer of `cap` bytes (always terminated, cut to cap - 1).
    void fixedText(size_t width, char* out, size_t cap)
    {
        std::string s = fixedText(width);
        if (cap == 0)
            return;
        size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
        std::memcpy(out, s.data(), n);
        out[n] = '\0';
    }

    // A reader over [offset, offset + length) of this one; fails (BadOffset) when the range is outside.
    ByteReader sub(size_t offset, size_t length)
    {
        if (!ok() || !rangeFits(offset, length, n_)) {
            fail(ReadError::BadOffset);
            ByteReader r;
            r.err_ = ReadError::BadOffset;
            return r;
        }
        return ByteReader(p_ + offset, length);
    }
    // A reader over `count` records of `elemSize` bytes at `offset`; fails (BadCount) on overflow or when
    // the array leaves the data.
    ByteReader array(size_t offset, size_t count, size_t elemSize)
    {
        if (elemSize && count > SIZE_MAX / elemSize) {
            fail(ReadError::BadCount);
            ByteReader r;
            r.err_ = ReadError::BadCount;
            return r;
        }
        return sub(offset, count * elemSize);
    }

    // True when [offset, offset + length) lies inside a block of `total` bytes, without overflow.
    static bool rangeFits(size_t offset, size_t length, size_t total) { return offset <= total && length <= total - offset; }

private:
    template <class T> T le()
    {
        uint8_t b[sizeof(T)];
        if (!take(b, sizeof(T)))
            return T(0);
        T v = 0;
        for (size_t i = sizeof(T); i-- > 0;)
            v = T((uint64_t(v) << 8) | b[i]);
        return v;
    }

    const uint8_t* p_ = nullptr;
    size_t n_ = 0;
    size_t pos_ = 0;
    ReadError err_ = ReadError::Ok;
};

// A short English name of a read error, for messages.
inline const char* readErrorName(ReadError e)
{
    switch (e) {
    case ReadError::Ok: return "ok";
    case ReadError::Truncated: return "truncated";
    case ReadError::BadOffset: return "offset out of range";
    case ReadError::BadCount: return "count out of range";
    case ReadError::TooLong: return "field too long";
    }
    return "?";
}
