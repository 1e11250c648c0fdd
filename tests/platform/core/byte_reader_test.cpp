// Bounded little-endian reader: values, sticky errors, sub-ranges that cannot overflow.
#include "platform/core/byte_reader.h"
#include "platform/core/byte_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(ByteReader, ReadsLittleEndianFields)
{
    const uint8_t b[] = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3f, 0xff, 0xff};
    ByteReader r(b, sizeof b);
    EXPECT_EQ(r.u8(), 0x01);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0x12345678u);
    EXPECT_EQ(r.f32(), 1.0f);
    EXPECT_EQ(r.i16(), -1);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.left(), 0u);
}

TEST(ByteReader, ShortReadIsStickyAndYieldsZeros)
{
    const uint8_t b[] = {1, 2, 3};
    ByteReader r(b, sizeof b);
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_EQ(r.error(), ReadError::Truncated);
    EXPECT_EQ(r.u8(), 0); // the bytes that were there are not read after the failure
    EXPECT_FALSE(r.seek(0));
    EXPECT_EQ(r.error(), ReadError::Truncated); // the first error is kept
}

TEST(ByteReader, RangesRefuseOverflowAndOutside)
{
    std::vector<uint8_t> b(16, 0xAB);
    struct Case {
        size_t offset, count, elem;
        bool ok;
    } cases[] = {
        {0, 4, 4, true},          {12, 1, 4, true}, {13, 1, 4, false}, {16, 0, 4, true}, {17, 0, 4, false},
        {4, SIZE_MAX / 2, 4, false}, {SIZE_MAX, 1, 1, false}, {8, 2, SIZE_MAX, false},
    };
    for (auto c : cases) {
        ByteReader r(b.data(), b.size());
        ByteReader a = r.array(c.offset, c.count, c.elem);
        EXPECT_EQ(r.ok(), c.ok) << c.offset << " " << c.count << " " << c.elem;
        EXPECT_EQ(a.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(a.size(), c.count * c.elem);
        }
    }
}

TEST(ByteReader, FixedTextStopsAtNulOrFieldEnd)
{
    const char b[] = {'a', 'b', 0, 'z', 'c', 'd', 'e', 'f'};
    ByteReader r(b, sizeof b);
    EXPECT_EQ(r.fixedText(4), "ab");
    EXPECT_EQ(r.fixedText(4), "cdef"); // no terminator inside the field: cut at its end
    char small[3];
    ByteReader r2(b + 4, 4);
    r2.fixedText(4, small, sizeof small);
    EXPECT_STREQ(small, "cd");
    EXPECT_EQ(r.fixedText(1), "");
    EXPECT_FALSE(r.ok());

    ByteReader empty(nullptr, 0); // a record with no bytes at all: empty fields read, nothing else
    EXPECT_EQ(empty.fixedText(0), "");
    EXPECT_TRUE(empty.ok());
    EXPECT_EQ(empty.fixedText(1), "");
    EXPECT_FALSE(empty.ok());
}

// What the writer writes, the reader reads back; a writer placed inside a buffer overwrites, then grows it.
TEST(ByteWriter, RoundTripsThroughTheReaderAndOverwritesInPlace)
{
    std::vector<uint8_t> b;
    ByteWriter w(b);
    w.u8(0xAB);
    w.i16(-2);
    w.u32(0x01020304);
    w.i32(-123456);
    w.f32(1.5f);
    w.fixedText("longer than the field", 8);
    w.align(4);
    ASSERT_EQ(b.size(), 24u);
    EXPECT_EQ(b[3], 0x04) << "little-endian";

    ByteReader r(b.data(), b.size());
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.u32(), 0x01020304u);
    EXPECT_EQ(r.i32(), -123456);
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_EQ(r.fixedText(8), "longer ") << "cut to leave a NUL";
    EXPECT_TRUE(r.ok());

    ByteWriter(b, 1).i16(7);
    ByteWriter(b, 22).u32(0xFFFFFFFF); // two bytes over, two past the end
    ByteReader again(b.data(), b.size());
    again.seek(1);
    EXPECT_EQ(again.i16(), 7);
    EXPECT_EQ(b.size(), 26u);
    again.seek(22);
    EXPECT_EQ(again.u32(), 0xFFFFFFFFu);
}
