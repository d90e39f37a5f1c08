// Decoders of the common ZIP methods, each on its library: zlib (with
// libdeflate as a whole-buffer fast path), libbz2, liblzma and libzstd.
#include <bzlib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "zip/zip_streaming_reader.h"

namespace cellvet {

// Loops until at least one byte is written or the stream ends, fetching input chunks as in_ is
// used up. step advances both spans; a pass that neither consumes nor produces is an error once
// input is done, or while unconsumed input remains.
Result<size_t> StreamingReader::decode(char* buf, size_t len) {
    // After the end of the stream every call returns 0.
    if (ended_) return size_t(0);
    std::span<char> out(buf, len);
    // out shrinks as step writes, so out.size() == len means nothing has been produced yet.
    while (out.size() == len) {
        if (in_.empty() && !input_done_) {
            auto chunk = input_.next();
            if (!chunk) return Error{chunk.error()};
            in_ = *chunk;
            // The chunk just fetched is the last one when nothing remains after it.
            input_done_ = input_.remaining() == 0;
        }
        size_t in_before = in_.size();
        auto r = step(in_, out, input_done_);
        if (!r) return Error{r.error()};
        if (*r) {
            ended_ = true;
            break;
        }
        if (in_.size() == in_before && out.size() == len) {
            if (input_done_) return Error{"truncated compressed data"};
            // With in_ empty and more input to come, the loop fetches the next chunk instead.
            if (!in_.empty()) return Error{"corrupt compressed data"};
        }
    }
    return len - out.size();
}

namespace {

// The libraries count in unsigned int.
size_t clamp_uint(size_t n) { return std::min<size_t>(n, UINT_MAX); }

// The largest ratio deflate can reach is about 1032:1, so a declared size
// within it is backed by real compressed bytes and may size the output buffer.
bool declared_size_is_plausible(const ZipEntryInfo& info, uint64_t limit) {
    // With 1000 compressed bytes, declared sizes up to 1,034,063 pass, since 1,034,063 / 1032 =
    // 1001; the size must also be nonzero and below limit.
    return info.uncompressed_size > 0 && info.uncompressed_size < limit &&
           info.uncompressed_size / 1032 <= info.compressed_size + 1;
}

class DeflateReader final : public StreamingReader {
public:
    DeflateReader(const ZipEntryInfo& info, EntryInput input) : StreamingReader(info, std::move(input)) {}
    ~DeflateReader() override {
        if (started_) inflateEnd(&zs_);
    }

    Result<void> read_all(std::string& out, uint64_t limit, size_t reserve) override {
        // The fast path runs only before streaming has begun, at most once per reader, and only
        // for a plausible declared size.
        if (started_ || whole_ || !declared_size_is_plausible(info_, limit))
            return ZipEntryReader::read_all(out, limit, reserve);
        auto bytes = input_.rest();
        if (!bytes) return Error{bytes.error()};
        whole_ = std::move(*bytes);
        // The buffer is exactly the declared size, so data that decodes to more does not fit and
        // falls through to streaming below.
        resize_fresh_buffer(out, info_.uncompressed_size);
        size_t out_len = 0;
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        if (d == nullptr) return Error{"out of memory"};
        auto res = libdeflate_deflate_decompress(d, whole_->data(), whole_->size(), out.data(), out.size(),
                                                 &out_len);
        libdeflate_free_decompressor(d);
        if (res == LIBDEFLATE_SUCCESS) {
            out.resize(out_len);
            // A shorter result than declared is accepted; the CRC over the bytes produced decides.
            return check_crc(crc32_update(0, out.data(), out.size()));
        }
        if (res == LIBDEFLATE_BAD_DATA) return Error{"invalid deflate data"};
        // More data than declared: stream it under the caller's limit instead.
        in_ = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(whole_->data()), whole_->size());
        return ZipEntryReader::read_all(out, limit, reserve);
    }

private:
    Result<bool> step(std::span<const uint8_t>& in, std::span<char>& out, bool) override {
        if (!started_) {
            // Negative window bits select raw deflate, without a zlib header or trailer.
            if (inflateInit2(&zs_, -MAX_WBITS) != Z_OK) return Error{"cannot start the deflate decoder"};
            started_ = true;
        }
        zs_.next_in = const_cast<Bytef*>(in.data());
        // Larger spans are handled in pieces, since decode calls step again.
        zs_.avail_in = uInt(clamp_uint(in.size()));
        zs_.next_out = reinterpret_cast<Bytef*>(out.data());
        zs_.avail_out = uInt(clamp_uint(out.size()));
        uInt in_before = zs_.avail_in, out_before = zs_.avail_out;
        int rc = inflate(&zs_, Z_NO_FLUSH);
        in = in.subspan(in_before - zs_.avail_in);
        out = out.subspan(out_before - zs_.avail_out);
        if (rc == Z_STREAM_END) return true;
        // Z_BUF_ERROR means no progress was possible; decode's stall check decides what that
        // means.
        if (rc == Z_OK || rc == Z_BUF_ERROR) return false;
        return Error{std::string("invalid deflate data") + (zs_.msg ? std::string(": ") + zs_.msg : "")};
    }

    z_stream zs_{};
    bool started_ = false;
    std::optional<std::string> whole_;
};

class Bzip2Reader final : public StreamingReader {
public:
    Bzip2Reader(const ZipEntryInfo& info, EntryInput input) : StreamingReader(info, std::move(input)) {}
    ~Bzip2Reader() override {
        if (started_) BZ2_bzDecompressEnd(&bs_);
    }

private:
    Result<bool> step(std::span<const uint8_t>& in, std::span<char>& out, bool) override {
        if (!started_) {
            // Verbosity 0 and the normal (not low-memory) decoding mode.
            if (BZ2_bzDecompressInit(&bs_, 0, 0) != BZ_OK) return Error{"cannot start the bzip2 decoder"};
            started_ = true;
        }
        bs_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
        bs_.avail_in = unsigned(clamp_uint(in.size()));
        bs_.next_out = out.data();
        bs_.avail_out = unsigned(clamp_uint(out.size()));
        unsigned in_before = bs_.avail_in, out_before = bs_.avail_out;
        int rc = BZ2_bzDecompress(&bs_);
        in = in.subspan(in_before - bs_.avail_in);
        out = out.subspan(out_before - bs_.avail_out);
        if (rc == BZ_STREAM_END) return true;
        if (rc == BZ_OK) return false;
        if (rc == BZ_MEM_ERROR) return Error{"out of memory in the bzip2 decoder"};
        return Error{"invalid bzip2 data"};
    }

    bz_stream bs_{};
    bool started_ = false;
};

// liblzma serves both the zip LZMA method (raw LZMA1 behind a small header)
// and whole .xz streams.
class LzmaReader final : public StreamingReader {
public:
    // max_dictionary_ is one more than the owner's cap, staying at UINT64_MAX when the cap is
    // UINT64_MAX.
    LzmaReader(const ZipEntryInfo& info, EntryInput input, bool xz, uint64_t max_output)
        : StreamingReader(info, std::move(input)),
          xz_(xz),
          max_dictionary_(max_output < UINT64_MAX ? max_output + 1 : max_output) {}
    ~LzmaReader() override { lzma_end(&ls_); }

private:
    // Enough for every xz preset (-9 uses a 64 MiB dictionary); streams that
    // want more are refused.
    static constexpr uint64_t kXzMemLimit = 128ull << 20;

    // Header bytes are gathered across calls, so input arriving in small chunks still works; the
    // decoder starts only once all 9 bytes are here.
    Result<void> start_lzma1(std::span<const uint8_t>& in, bool input_done) {
        // Version (2 bytes), properties size (2 bytes), then the properties.
        while (header_.size() < 9 && !in.empty()) {
            header_.push_back(in[0]);
            in = in.subspan(1);
        }
        if (header_.size() < 9) {
            if (input_done) return Error{"truncated LZMA header"};
            return {};
        }
        // The properties size (+2, little-endian) must be 5.
        if (header_[2] != 5 || header_[3] != 0) return Error{"invalid LZMA header"};
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        // liblzma allocates the decoded options; they are freed once lzma_raw_decoder has taken
        // them.
        if (lzma_properties_decode(&filters[0], nullptr, header_.data() + 4, 5) != LZMA_OK)
            return Error{"invalid LZMA properties"};
        auto* opts = static_cast<lzma_options_lzma*>(filters[0].options);
        // The extended filter takes the uncompressed size and the end-marker flag.
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        // Flag bit 1 says the stream ends with a marker; otherwise the
        // declared size ends it (a marker is still accepted there).
        bool has_end_marker = (info_.flags & 0x0002) != 0;
        // UINT64_MAX means the size is unknown, so only the end marker ends the stream.
        uint64_t size = has_end_marker ? UINT64_MAX : info_.uncompressed_size;
        opts->ext_size_low = uint32_t(size);
        opts->ext_size_high = uint32_t(size >> 32);
        opts->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        // No match reaches further back than the data itself, so a
        // dictionary larger than the entry (or than any entry the owner
        // reads) would only be memory a hostile header makes us allocate.
        uint64_t useful = std::min<uint64_t>(max_dictionary_, std::max<uint64_t>(info_.uncompressed_size, 4096));
        // With an end marker the declared size does not bound the data, so only the owner's cap
        // applies.
        if (has_end_marker) useful = max_dictionary_;
        if (opts->dict_size > useful) opts->dict_size = uint32_t(useful);
        lzma_ret rc = lzma_raw_decoder(&ls_, filters);
        free(opts);
        if (rc != LZMA_OK) return Error{"cannot start the LZMA decoder"};
        started_ = true;
        return {};
    }

    Result<bool> step(std::span<const uint8_t>& in, std::span<char>& out, bool input_done) override {
        if (!started_) {
            if (xz_) {
                if (lzma_stream_decoder(&ls_, kXzMemLimit, 0) != LZMA_OK)
                    return Error{"cannot start the XZ decoder"};
                started_ = true;
            } else {
                if (auto r = start_lzma1(in, input_done); !r) return Error{r.error()};
                // Still gathering the header: nothing decoded yet.
                if (!started_) return false;
            }
        }
        ls_.next_in = in.data();
        ls_.avail_in = in.size();
        ls_.next_out = reinterpret_cast<uint8_t*>(out.data());
        ls_.avail_out = out.size();
        // LZMA_FINISH tells liblzma no more input follows, so it can report a truncated stream.
        lzma_ret rc = lzma_code(&ls_, input_done ? LZMA_FINISH : LZMA_RUN);
        in = in.subspan(in.size() - ls_.avail_in);
        out = out.subspan(out.size() - ls_.avail_out);
        switch (rc) {
            case LZMA_STREAM_END: return true;
            case LZMA_OK:
            case LZMA_BUF_ERROR: return false;
            case LZMA_MEM_ERROR: return Error{"out of memory in the LZMA decoder"};
            case LZMA_MEMLIMIT_ERROR: return Error{"XZ dictionary over the memory limit"};
            case LZMA_OPTIONS_ERROR: return Error{"unsupported LZMA options"};
            default: return Error{xz_ ? "invalid XZ data" : "invalid LZMA data"};
        }
    }

    lzma_stream ls_ = LZMA_STREAM_INIT;
    bool xz_;
    uint64_t max_dictionary_;
    bool started_ = false;
    std::vector<uint8_t> header_;
};

class ZstdReader final : public StreamingReader {
public:
    ZstdReader(const ZipEntryInfo& info, EntryInput input) : StreamingReader(info, std::move(input)) {}
    ~ZstdReader() override { ZSTD_freeDCtx(dctx_); }

private:
    Result<bool> step(std::span<const uint8_t>& in, std::span<char>& out, bool input_done) override {
        // The context is created on the first call.
        if (dctx_ == nullptr && (dctx_ = ZSTD_createDCtx()) == nullptr) return Error{"out of memory"};
        ZSTD_inBuffer ib{in.data(), in.size(), 0};
        ZSTD_outBuffer ob{out.data(), out.size(), 0};
        // The return value is 0 when a frame has been fully decoded and flushed.
        size_t rc = ZSTD_decompressStream(dctx_, &ob, &ib);
        in = in.subspan(ib.pos);
        out = out.subspan(ob.pos);
        if (ZSTD_isError(rc)) return Error{std::string("invalid Zstandard data: ") + ZSTD_getErrorName(rc)};
        // A frame has ended; further frames may follow in the same entry.
        return rc == 0 && in.empty() && input_done;
    }

    ZSTD_DCtx* dctx_ = nullptr;
};

}  // namespace

EntryReaderPtr make_deflate_reader(const ZipEntryInfo& info, EntryInput input) {
    return EntryReaderPtr(new DeflateReader(info, std::move(input)));
}
EntryReaderPtr make_bzip2_reader(const ZipEntryInfo& info, EntryInput input) {
    return EntryReaderPtr(new Bzip2Reader(info, std::move(input)));
}
// max_output bounds the LZMA1 dictionary through max_dictionary_.
EntryReaderPtr make_lzma_reader(const ZipEntryInfo& info, EntryInput input, uint64_t max_output) {
    return EntryReaderPtr(new LzmaReader(info, std::move(input), false, max_output));
}
EntryReaderPtr make_xz_reader(const ZipEntryInfo& info, EntryInput input) {
    // xz streams carry their own dictionary size, bounded by the memory limit.
    return EntryReaderPtr(new LzmaReader(info, std::move(input), true, UINT64_MAX));
}
EntryReaderPtr make_zstd_reader(const ZipEntryInfo& info, EntryInput input) {
    return EntryReaderPtr(new ZstdReader(info, std::move(input)));
}

}  // namespace cellvet
