#include "ui/preview/picture_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace preview {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

}  // namespace

FileBuffer::FileBuffer(std::size_t size) : size_(size) {
    if (size == 0) return;
    const bool huge = size >= kHugePage;
    mapped_ = huge ? RoundUp(size, kHugePage) + kHugePage : size;  // room to align the huge pages
    void* pages = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    mapping_ = static_cast<char*>(pages);
    data_ = huge ? mapping_ + (RoundUp(std::uintptr_t(mapping_), kHugePage) - std::uintptr_t(mapping_)) : mapping_;
    if (huge) ::madvise(data_, RoundUp(size, kHugePage), MADV_HUGEPAGE);  // a hint: small pages without it
}

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(other.mapped_),
      data_(other.data_),
      size_(other.size_),
      used_(other.used_) {}

FileBuffer::~FileBuffer() noexcept {
    if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
}

std::optional<PictureFile> PictureFile::Open(const std::string& path) {
    core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) return std::nullopt;
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return PictureFile(std::move(fd), status.st_size);
}

std::optional<std::size_t> PictureFile::readAt(char* into, std::size_t count, qint64 offset) const {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t read = ::pread(fd_.get(), into + got, count - got, off_t(offset + qint64(got)));
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return std::nullopt;
        if (read == 0) break;  // the file ended, or shrank since it was opened
        got += std::size_t(read);
    }
    return got;
}

std::optional<QByteArray> PictureFile::head(qsizetype count, const QByteArray& start) const {
    QByteArray bytes = start;
    const qsizetype known = bytes.size();
    bytes.resize(std::clamp(qint64(count), qint64(known), std::max(size_, qint64(known))));
    const auto got = readAt(bytes.data() + known, std::size_t(bytes.size() - known), known);
    if (!got) return std::nullopt;
    bytes.truncate(known + qsizetype(*got));
    return bytes;
}

std::optional<FileBuffer> PictureFile::whole(const QByteArray& head) const {
    FileBuffer buffer{std::size_t(std::max(size_, qint64(head.size())))};
    if (!head.isEmpty()) std::memcpy(buffer.data(), head.constData(), std::size_t(head.size()));
    const auto got = readAt(buffer.data() + head.size(), buffer.size() - std::size_t(head.size()), head.size());
    if (!got) return std::nullopt;
    buffer.setUsed(std::size_t(head.size()) + *got);
    return buffer;
}

}  // namespace preview
