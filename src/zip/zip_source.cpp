/*
 * Implements ZipSource over an owned file descriptor using pread, or over an owned string. Each
 * read asks for an exact length at an offset. Both implementations first reject any range that
 * reaches past the size they hold. A file that ends early is also reported as the end of the
 * archive, so callers get either every byte or an error.
 */
#include "zip/zip_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cellvet {
namespace {

Error past_end() { return Error{"unexpected end of archive"}; }

class FileSource final : public ZipSource {
public:
    FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
    // The descriptor is owned, so copying is deleted to keep it from being closed twice.
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    uint64_t size() const override { return size_; }

    Result<void> read_at(uint64_t offset, void* buf, size_t len) override {
        // offset > size_ is tested first so that size_ - offset cannot wrap, and comparing len
        // against the remainder avoids overflow in offset + len.
        if (offset > size_ || len > size_ - offset) return past_end();
        auto* p = static_cast<char*>(buf);
        // pread can return fewer bytes than asked, so it repeats until len is filled; EINTR
        // retries the same call.
        while (len > 0) {
            ssize_t n = ::pread(fd_, p, len, static_cast<off_t>(offset));
            if (n < 0) {
                if (errno == EINTR) continue;
                return Error{std::string("read failed: ") + std::strerror(errno)};
            }
            // The file shrank under us.
            if (n == 0) return past_end();
            p += n;
            len -= static_cast<size_t>(n);
            offset += static_cast<uint64_t>(n);
        }
        return {};
    }

private:
    int fd_;
    uint64_t size_;
};

class MemorySource final : public ZipSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    uint64_t size() const override { return bytes_.size(); }

    Result<void> read_at(uint64_t offset, void* buf, size_t len) override {
        if (offset > bytes_.size() || len > bytes_.size() - offset) return past_end();
        // memcpy is skipped for len 0.
        if (len > 0) std::memcpy(buf, bytes_.data() + offset, len);
        return {};
    }

private:
    std::string bytes_;
};

}  // namespace

std::unique_ptr<ZipSource> file_zip_source(int fd, uint64_t size) {
    return std::make_unique<FileSource>(fd, size);
}

std::unique_ptr<ZipSource> memory_zip_source(std::string bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace cellvet
