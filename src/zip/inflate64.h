// A Deflate64 decoder: inflate with a 64 KiB window, length code 285 carrying
// 16 extra bits and distance codes 30 and 31. No library on the platform
// decodes it, and ZIP archives made by some Windows tools use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/result.h"

namespace cellvet {

class Inflate64 {
public:
    // `pull` hands out the next piece of compressed input, empty at its end.
    using Pull = std::function<Result<std::span<const uint8_t>>()>;
    explicit Inflate64(Pull pull);

    // Up to `len` decompressed bytes; 0 once the final block has ended.
    Result<size_t> read(char* out, size_t len);

private:
    // Lookup table indexed by the next `bits` input bits (codes are stored
    // bit-reversed); an entry holds symbol << 4 | code length, 0 if invalid.
    struct Table {
        std::vector<uint16_t> entries;
        unsigned bits = 0;
    };

    enum class State { Header, Stored, Codes, Done };

    void fill(unsigned n);
    uint32_t take(unsigned n);
    unsigned decode_symbol(const Table& t);
    static bool build(Table& t, const uint8_t* lengths, size_t count);
    void read_header();
    void read_dynamic_tables();
    void fail(const char* message);

    Pull pull_;
    std::span<const uint8_t> in_;
    uint64_t bit_buf_ = 0;
    unsigned bit_count_ = 0;
    // Zero bits appended past the end of the input so that a lookup can
    // peek; consuming any of them means the data is truncated.
    unsigned pad_bits_ = 0;
    bool input_ended_ = false;
    std::optional<std::string> error_;

    State state_ = State::Header;
    bool final_block_ = false;
    uint32_t stored_left_ = 0;
    uint32_t copy_left_ = 0;
    uint32_t copy_dist_ = 0;

    Table litlen_;
    Table dist_;
    std::vector<uint8_t> window_;
    uint64_t total_out_ = 0;
};

}  // namespace cellvet
