// The shared loop of the decoders that take input in chunks and fill an
// output buffer (zlib, libbz2, liblzma, libzstd, Deflate64).
#pragma once

#include "zip/zip_entry_reader.h"

namespace cellvet {

class StreamingReader : public ZipEntryReader {
protected:
    StreamingReader(const ZipEntryInfo& info, EntryInput input) : ZipEntryReader(info, std::move(input)) {}

    // One call of the decoder: consumes from `in`, fills `out` from the front
    // and shrinks both. Returns true when the compressed stream has ended.
    // `input_done` says that `in` holds the last of the entry's bytes.
    virtual Result<bool> step(std::span<const uint8_t>& in, std::span<char>& out, bool input_done) = 0;

    Result<size_t> decode(char* buf, size_t len) override;

    std::span<const uint8_t> in_;

private:
    bool input_done_ = false;
    bool ended_ = false;
};

}  // namespace cellvet
