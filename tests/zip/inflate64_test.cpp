/*
 * Checks the Deflate64 decoder against bit streams built by hand, because only hand-built streams
 * can carry the length and distance codes that plain deflate lacks. BitWriter packs bits into
 * bytes least significant bit first and reverses Huffman codes into that order. inflate64_all
 * hands the finished stream to Inflate64 as one span and drains the output in fixed-size pieces.
 * The tests cover the sixteen extra bits of length code 285, the distance codes that reach back
 * beyond 32 KiB, and the exact error message for each kind of malformed stream.
 */
#include "zip/inflate64.h"

#include <gtest/gtest.h>

#include <string>

namespace cellvet {
namespace {

// Writes deflate bit streams by hand, for the codes only Deflate64 has.
class BitWriter {
public:
    void bits(uint32_t value, int count) {
        // Extra bits and header fields go least significant bit first, so bits(5, 3) emits 1, 0,
        // 1.
        for (int i = 0; i < count; ++i) put((value >> i) & 1);
    }
    // Huffman codes go most significant bit first.
    void code(uint32_t value, int len) {
        for (int i = len - 1; i >= 0; --i) put((value >> i) & 1);
    }
    void fixed_symbol(unsigned sym) {
        // This is deflate's fixed Huffman table: literal 'a' (97) becomes the 8-bit code 0x30 + 97
        // = 0x91, and symbol 256, end of block, becomes the 7-bit code 0.
        if (sym < 144) code(0x30 + sym, 8);
        else if (sym < 256) code(0x190 + sym - 144, 9);
        else if (sym < 280) code(sym - 256, 7);
        else code(0xC0 + sym - 280, 8);
    }
    void align() {
        while (count_ % 8 != 0) put(0);
    }
    void bytes(const std::string& s) {
        for (unsigned char c : s) bits(c, 8);
    }
    std::string finish() {
        align();
        return out_;
    }

private:
    void put(unsigned bit) {
        // A zero byte is opened at each byte boundary and later bits are ORed in at position
        // count_ % 8, so the ninth bit lands in bit 0 of the second byte.
        if (count_ % 8 == 0) out_ += '\0';
        out_.back() = char(out_.back() | (bit << (count_ % 8)));
        ++count_;
    }
    std::string out_;
    size_t count_ = 0;
};

Result<std::string> inflate64_all(const std::string& stream, size_t piece = 4096) {
    bool given = false;
    // The source gives the whole stream on its first call and an empty span on every later call,
    // which the decoder takes as the end of input.
    Inflate64 inflate([&]() -> Result<std::span<const uint8_t>> {
        if (given) return std::span<const uint8_t>();
        given = true;
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    });
    std::string out;
    std::string buf(piece, '\0');
    for (;;) {
        auto n = inflate.read(buf.data(), buf.size());
        if (!n) return Error{n.error()};
        // A read that returns zero bytes marks the end of the output.
        if (*n == 0) return out;
        out.append(buf, 0, *n);
    }
}

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(i * 7 % 251);
    return s;
}

TEST(Inflate64, LengthCode285Carries16ExtraBits) {
    BitWriter w;
    w.bits(1, 1);  // final
    w.bits(1, 2);  // fixed codes
    w.fixed_symbol('a');
    // Deflate64 gives code 285 a base of 3 and sixteen extra bits, so 65535 asks for 65538 copies,
    // and with the literal that makes 65539 bytes.
    w.fixed_symbol(285);
    w.bits(65535, 16);  // length 3 + 65535
    w.code(0, 5);       // distance 1
    w.fixed_symbol(256);
    std::string stream = w.finish();
    // Pieces of one byte force the decoder to stop and resume inside the long copy.
    for (size_t piece : {size_t(1), size_t(1000), size_t(1) << 20}) {
        auto out = inflate64_all(stream, piece);
        ASSERT_TRUE(out.ok()) << out.error();
        EXPECT_EQ(*out, std::string(65539, 'a')) << piece;
    }
}

TEST(Inflate64, DistanceCodes30And31ReachBack64KiB) {
    std::string data = pattern(50000);
    BitWriter w;
    w.bits(0, 1);  // stored, not final
    w.bits(0, 2);
    w.align();
    w.bits(50000, 16);
    // The length of a stored block is followed by its ones' complement.
    w.bits(50000 ^ 0xFFFF, 16);
    w.bytes(data);
    w.bits(1, 1);
    w.bits(1, 2);
    w.fixed_symbol(265);  // length 11
    w.bits(0, 1);
    w.code(31, 5);  // distance 49153 + 100
    w.bits(100, 14);
    w.fixed_symbol(257);  // length 3
    w.code(30, 5);        // distance 32769 + 5
    w.bits(5, 14);
    w.fixed_symbol(256);

    std::string expected = data;
    auto copy = [&](size_t len, size_t dist) {
        for (size_t i = 0; i < len; ++i) expected += expected[expected.size() - dist];
    };
    // Both copies reach past 32 KiB, which only the Deflate64 distance codes can express; the
    // 50000 stored bytes supply enough history for them.
    copy(11, 49253);
    copy(3, 32774);
    auto out = inflate64_all(w.finish(), 777);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(*out, expected);
}

TEST(Inflate64, BadStreamsGiveCleanErrors) {
    auto fixed = [](auto body) {
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        body(w);
        return w.finish();
    };
    std::string reaching = fixed([](BitWriter& w) {
        w.fixed_symbol('a');
        w.fixed_symbol(257);
        w.code(1, 5);  // distance 2, but only one byte exists
        w.fixed_symbol(256);
    });
    std::string long_run = fixed([](BitWriter& w) {
        w.fixed_symbol('a');
        w.fixed_symbol(285);
        w.bits(40000, 16);
        w.code(0, 5);
        w.fixed_symbol(256);
    });
    BitWriter bad_type;
    // These three bits read as a final block of type 3, which is reserved.
    bad_type.bits(7, 3);
    BitWriter bad_stored;
    bad_stored.bits(1, 3);
    bad_stored.align();
    bad_stored.bits(5, 16);
    // The second length is not the complement of the first.
    bad_stored.bits(5, 16);
    std::string bad_symbol = fixed([](BitWriter& w) { w.fixed_symbol(286); });

    // The truncated case keeps 24 bits of a stream whose header and two symbols use 19, so it
    // stops inside the sixteen extra bits of code 285.
    struct Case {
        std::string stream, message;
    } cases[] = {
        {reaching, "Deflate64 distance too far back"},
        {long_run.substr(0, 3), "truncated Deflate64 data"},
        {"", "truncated Deflate64 data"},
        {bad_type.finish(), "invalid Deflate64 block type"},
        {bad_stored.finish(), "invalid Deflate64 stored block"},
        {bad_symbol, "invalid Deflate64 length code"},
    };
    for (const auto& c : cases) {
        auto out = inflate64_all(c.stream);
        ASSERT_FALSE(out.ok()) << c.message;
        EXPECT_EQ(out.error(), c.message);
    }
}

}  // namespace
}  // namespace cellvet
