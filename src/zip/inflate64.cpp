/*
 * Decodes a Deflate64 stream whose compressed bytes arrive piece by piece through the Pull
 * callback. fill gathers input bytes least significant bit first into bit_buf_, take consumes
 * bits, and decode_symbol peeks into lookup tables that build makes from code lengths. read drives
 * a state machine: Header reads a block header (stored, fixed or dynamic codes), Stored copies raw
 * bytes, and Codes decodes literals and length/distance pairs. A copy runs from the 64 KiB ring
 * window_ through copy_left_ and copy_dist_, so it can span several read calls. The first error is
 * kept in error_, and every later read returns it.
 */
#include "zip/inflate64.h"

#include <algorithm>

namespace cellvet {
namespace {

// Distances reach back at most 65536 bytes (symbol 31 with all 14 extra bits set: 49153 + 16383),
// so a ring of this size always holds the byte a copy needs; kWindowMask turns the running
// total_out_ into a ring index.
constexpr size_t kWindow = size_t(1) << 16;
constexpr size_t kWindowMask = kWindow - 1;
constexpr unsigned kMaxCodeBits = 15;
// Returned by decode_symbol on failure; callers check error_ before they use the symbol.
constexpr unsigned kInvalid = ~0u;

// Length symbols 257..285; Deflate64 gives 285 a base of 3 and 16 extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
// Indexed by length symbol minus 257: symbol 265 has base 11 and 1 extra bit, giving 11 or 12;
// symbol 285 gives 3 plus a 16-bit value, so 3 to 65538.
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Distance symbols 0..31; 30 and 31 reach back to 64 KiB.
constexpr uint32_t kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
// Indexed by distance symbol: symbol 4 is 5 plus 1 extra bit (5 or 6); symbol 31 is 49153 plus 14
// bits, at most 65536.
constexpr uint8_t kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// Order in which a dynamic block lists the code-length code lengths; entries past HCLEN stay zero.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Codes are packed most significant bit first while bits are read least significant first, so a
// code is reversed before it indexes a table: reverse_bits(0b110, 3) is 0b011.
uint32_t reverse_bits(uint32_t code, unsigned len) {
    uint32_t r = 0;
    for (unsigned i = 0; i < len; ++i) r = (r << 1) | ((code >> i) & 1);
    return r;
}

}  // namespace

Inflate64::Inflate64(Pull pull) : pull_(std::move(pull)), window_(kWindow) {}

// Keeps only the first message, so a later failure caused by an earlier one does not replace it;
// Done stops read from decoding further.
void Inflate64::fail(const char* message) {
    if (!error_) error_ = message;
    state_ = State::Done;
}

// Adds whole bytes until at least n bits are buffered. Once input has ended, or pull failed, zero
// bytes are appended and counted in pad_bits_, so a table lookup can still peek its full width at
// the end of the data.
void Inflate64::fill(unsigned n) {
    while (bit_count_ < n) {
        if (in_.empty() && !input_ended_) {
            auto next = pull_();
            if (!next) {
                if (!error_) error_ = next.error();
                state_ = State::Done;
                input_ended_ = true;
            } else if (next->empty()) {
                input_ended_ = true;
            } else {
                in_ = *next;
            }
        }
        uint64_t byte = 0;
        if (!in_.empty()) {
            byte = in_[0];
            in_ = in_.subspan(1);
        } else {
            pad_bits_ += 8;
        }
        bit_buf_ |= byte << bit_count_;
        bit_count_ += 8;
    }
}

// Removes the lowest n bits, n at most 16. If the bits left fall below pad_bits_, the bits just
// taken included padding, so real input ran out: it fails and lowers pad_bits_ to the bits left.
// The value is still returned, so callers must check error_.
uint32_t Inflate64::take(unsigned n) {
    if (n == 0) return 0;
    fill(n);
    uint32_t v = uint32_t(bit_buf_ & ((uint64_t(1) << n) - 1));
    bit_buf_ >>= n;
    bit_count_ -= n;
    if (bit_count_ < pad_bits_) {
        fail("truncated Deflate64 data");
        pad_bits_ = bit_count_;
    }
    return v;
}

// Peeks t.bits bits, reads their entry, then consumes only the code's own length from its low four
// bits. A zero entry is a slot no code fills, which an incomplete code leaves behind.
unsigned Inflate64::decode_symbol(const Table& t) {
    fill(t.bits);
    uint16_t e = t.entries[bit_buf_ & ((uint64_t(1) << t.bits) - 1)];
    if (e == 0) {
        fail("invalid Deflate64 code");
        return kInvalid;
    }
    take(e & 15);
    return error_ ? kInvalid : e >> 4;
}

// Builds a canonical Huffman table. For lengths {2, 1, 3, 3}, the counts give next_code 0, 2 and 6
// for lengths 1 to 3, so symbol 1 gets 0, symbol 0 gets 10, and symbols 2 and 3 get 110 and 111.
// The 3-bit table then maps slots 0, 2, 4 and 6 to symbol 1.
bool Inflate64::build(Table& t, const uint8_t* lengths, size_t count) {
    unsigned bl_count[kMaxCodeBits + 1] = {};
    unsigned max_len = 1;
    for (size_t i = 0; i < count; ++i) {
        bl_count[lengths[i]]++;
        max_len = std::max<unsigned>(max_len, lengths[i]);
    }
    // Symbols of length 0 have no code and must not take code space in the counts below.
    bl_count[0] = 0;
    int left = 1;
    uint32_t next_code[kMaxCodeBits + 1] = {};
    uint32_t code = 0;
    for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
        // left counts the unused codes of this length; going negative means more codes than the
        // bits can hold.
        left = left * 2 - int(bl_count[len]);
        if (left < 0) return false;  // over-subscribed
        code = (code + bl_count[len - 1]) << 1;
        next_code[len] = code;
    }
    // Incomplete codes are allowed: their unused slots stay invalid.
    t.bits = max_len;
    // 2^max_len entries, at most 32768; max_len starts at 1, so an all-zero length set still gets
    // a table whose slots are all invalid.
    t.entries.assign(size_t(1) << max_len, 0);
    for (size_t sym = 0; sym < count; ++sym) {
        unsigned len = lengths[sym];
        if (len == 0) continue;
        // A code of length len fills every slot whose low len bits equal its reversed code, hence
        // the stride of 2^len.
        uint32_t rev = reverse_bits(next_code[len]++, len);
        for (size_t i = rev; i < t.entries.size(); i += size_t(1) << len)
            t.entries[i] = uint16_t(sym << 4 | len);
    }
    return true;
}

void Inflate64::read_dynamic_tables() {
    // HLIT gives 257 to 288 literal/length codes, HDIST 1 to 32 distance codes, HCLEN 4 to 19
    // code-length codes.
    unsigned hlit = take(5) + 257, hdist = take(5) + 1, hclen = take(4) + 4;
    uint8_t cl_lengths[19] = {};
    for (unsigned i = 0; i < hclen; ++i) cl_lengths[kCodeLengthOrder[i]] = uint8_t(take(3));
    Table cl;
    // After a truncation take returns zeros, so error_ is checked before building from such
    // lengths.
    if (error_) return;
    if (!build(cl, cl_lengths, 19)) return fail("invalid Deflate64 code lengths");

    uint8_t lengths[288 + 32] = {};
    unsigned total = hlit + hdist, i = 0;
    while (i < total && !error_) {
        unsigned sym = decode_symbol(cl);
        if (error_) return;
        unsigned repeat = 1;
        uint8_t value = uint8_t(sym);
        // Symbols 0 to 15 are lengths; 16 repeats the previous length 3 to 6 times, 17 writes 3 to
        // 10 zeros, 18 writes 11 to 138 zeros.
        if (sym == 16) {
            if (i == 0) return fail("invalid Deflate64 code lengths");
            value = lengths[i - 1];
            repeat = 3 + take(2);
        } else if (sym == 17) {
            value = 0;
            repeat = 3 + take(3);
        } else if (sym == 18) {
            value = 0;
            repeat = 11 + take(7);
        }
        // A repeat may run from the literal/length lengths into the distance lengths, which form
        // one sequence, but not past their total.
        if (repeat > total - i) return fail("invalid Deflate64 code lengths");
        std::fill(lengths + i, lengths + i + repeat, value);
        i += repeat;
    }
    if (error_) return;
    // Without a code for symbol 256 the block could never end.
    if (lengths[256] == 0) return fail("Deflate64 block without an end code");
    if (!build(litlen_, lengths, hlit) || !build(dist_, lengths + hlit, hdist))
        fail("invalid Deflate64 code lengths");
}

void Inflate64::read_header() {
    // One final-block bit, then a two-bit type: 0 stored, 1 fixed codes, 2 dynamic codes, 3
    // reserved.
    final_block_ = take(1) != 0;
    unsigned type = take(2);
    if (error_) return;
    if (type == 0) {
        // Stored data starts at a byte boundary; since fill adds whole bytes, bit_count_ % 8 is
        // what is left of the partly used byte.
        take(bit_count_ % 8);
        uint32_t len = take(16), nlen = take(16);
        if (error_) return;
        // NLEN must be the one's complement of LEN: LEN 5 needs NLEN 0xFFFA.
        if ((len ^ 0xFFFF) != nlen) return fail("invalid Deflate64 stored block");
        stored_left_ = len;
        state_ = State::Stored;
    } else if (type == 1) {
        // Fixed codes: literal/length lengths 8, 9, 7 and 8 over 288 symbols and 32 distance codes
        // of 5 bits, rebuilt for each fixed block.
        uint8_t lengths[288 + 32];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        std::fill(lengths + 288, lengths + 320, 5);
        build(litlen_, lengths, 288);
        build(dist_, lengths + 288, 32);
        state_ = State::Codes;
    } else if (type == 2) {
        read_dynamic_tables();
        if (!error_) state_ = State::Codes;
    } else {
        fail("invalid Deflate64 block type");
    }
}

// A pending copy is drained first, so a match cut off by a full buffer resumes on the next call;
// every byte passes through emit, which also records it in the window. Returns 0 once the final
// block has ended.
Result<size_t> Inflate64::read(char* out, size_t len) {
    size_t produced = 0;
    auto emit = [&](uint8_t b) {
        window_[total_out_ & kWindowMask] = b;
        out[produced++] = char(b);
        ++total_out_;
    };
    while (produced < len && !error_) {
        if (copy_left_ > 0) {
            size_t n = std::min<size_t>(copy_left_, len - produced);
            // Copying one byte at a time lets a match overlap its own output: after "a", distance
            // 1 and length 4 yield "aaaa".
            for (size_t k = 0; k < n; ++k) emit(window_[(total_out_ - copy_dist_) & kWindowMask]);
            copy_left_ -= uint32_t(n);
            continue;
        }
        if (state_ == State::Done) break;
        if (state_ == State::Header) {
            // final_block_ was set by the header of the block that just ended.
            if (final_block_) {
                state_ = State::Done;
                break;
            }
            read_header();
        } else if (state_ == State::Stored) {
            if (stored_left_ == 0) {
                state_ = State::Header;
                continue;
            }
            uint8_t b = uint8_t(take(8));
            if (error_) break;
            emit(b);
            --stored_left_;
        } else {
            unsigned sym = decode_symbol(litlen_);
            if (error_) break;
            if (sym < 256) {
                emit(uint8_t(sym));
            } else if (sym == 256) {
                state_ = State::Header;
            } else if (sym > 285) {
                fail("invalid Deflate64 length code");
            } else {
                uint32_t length = kLengthBase[sym - 257] + take(kLengthExtra[sym - 257]);
                unsigned dsym = decode_symbol(dist_);
                if (error_) break;
                uint32_t dist = kDistBase[dsym] + take(kDistExtra[dsym]);
                if (error_) break;
                // A distance may not reach before the first output byte; total_out_ counts all
                // output.
                if (dist > total_out_) {
                    fail("Deflate64 distance too far back");
                    break;
                }
                // The copy itself runs at the top of the next loop pass.
                copy_left_ = length;
                copy_dist_ = dist;
            }
        }
    }
    if (error_) return Error{*error_};
    return produced;
}

}  // namespace cellvet
