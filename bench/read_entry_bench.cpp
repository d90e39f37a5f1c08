// read_entry on a ~100 MB deflated worksheet part, against plain zlib
// inflate of the same bytes into a buffer allocated once.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <string>

#include "support/zip_writer.h"
#include "workbook/package.h"

namespace {

// This is both the entry name written into the zip and the name read back.
const char* const kPart = "xl/worksheets/sheet1.xml";

// Worksheet-like XML with varied numbers, close to the cap of one entry.
const std::string& sheet_xml() {
    // Built once on first use; the roughly 100 MB text then stays in memory for the whole run.
    static const std::string xml = [] {
        std::string s = "<worksheet><sheetData>";
        // An xorshift generator with a fixed seed, so the numbers vary from row to row but are the
        // same on every run.
        uint64_t x = 88172645463325252ull;
        char buf[160];
        // The test runs before each row is added, so the text ends slightly past 100,000,000
        // bytes.
        for (unsigned row = 1; s.size() < 100'000'000; ++row) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            int n = std::snprintf(buf, sizeof buf,
                                  "<row r=\"%u\"><c r=\"A%u\"><v>%llu</v></c><c r=\"B%u\" t=\"s\"><v>%u</v></c>"
                                  "<c r=\"C%u\"><f>A%u*2</f><v>%llu</v></c></row>",
                                  row, row, (unsigned long long)(x % 1000000), row, unsigned(x % 5000), row, row,
                                  (unsigned long long)(x % 1000000) * 2);
            // Column C caches twice column A's value, which matches its formula A*2; B is a
            // shared-string index below 5000.
            s.append(buf, size_t(n));
        }
        return s + "</sheetData></worksheet>";
    }();
    return xml;
}

const std::string& compressed() {
    // Raw deflate, as a zip entry stores it. It is compressed once and shared by all three
    // benchmarks.
    static const std::string bytes = cellvet::test::deflate_raw(sheet_xml());
    return bytes;
}

// The entry carries the precomputed compressed bytes and the CRC of the plain text. declared_size
// is the uncompressed size the header states: the real size, or 1000 when it is meant to lie.
std::unique_ptr<cellvet::test::TempFile> package_file(bool honest_size) {
    cellvet::test::ZipEntry e{kPart, ""};
    e.raw = compressed();
    e.crc = cellvet::test::crc32_of(sheet_xml());
    e.declared_size = honest_size ? sheet_xml().size() : 1000;
    return std::make_unique<cellvet::test::TempFile>(cellvet::test::make_zip({e}));
}

void read_part(benchmark::State& state, bool honest_size) {
    auto file = package_file(honest_size);
    auto package = cellvet::open_package(file->path());
    if (!package) {
        state.SkipWithError(package.error().c_str());
        return;
    }
    for (auto _ : state) {
        package->actual_total = 0;
        auto bytes = cellvet::read_entry(*package, kPart);
        // The size check confirms that the whole part came back, whether the header told the truth
        // or claimed 1000 bytes.
        if (!bytes || bytes->size() != sheet_xml().size()) {
            state.SkipWithError("read_entry failed");
            return;
        }
        benchmark::DoNotOptimize(bytes->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * sheet_xml().size()));
}

void BM_ReadEntry(benchmark::State& state) { read_part(state, true); }
// A declared size that lies sends the reader down the streaming path.
void BM_ReadEntryStreaming(benchmark::State& state) { read_part(state, false); }

void BM_ZlibInflatePreallocated(benchmark::State& state) {
    const std::string& in = compressed();
    // The output buffer is sized exactly to the plain text and allocated once, outside the loop. A
    // single inflate with Z_FINISH needs all the output space at once.
    std::string out(sheet_xml().size(), '\0');
    for (auto _ : state) {
        z_stream zs{};
        // A negative window-bits value selects raw deflate with no zlib header, which matches
        // deflate_raw.
        inflateInit2(&zs, -MAX_WBITS);
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        zs.avail_in = uInt(in.size());
        zs.next_out = reinterpret_cast<Bytef*>(out.data());
        zs.avail_out = uInt(out.size());
        // Any result other than Z_STREAM_END means the stream did not finish inside the buffer.
        if (inflate(&zs, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&zs);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput is counted in uncompressed bytes, as in read_part, so the rows compare directly.
    state.SetBytesProcessed(int64_t(state.iterations() * sheet_xml().size()));
}

BENCHMARK(BM_ZlibInflatePreallocated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadEntryStreaming)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
