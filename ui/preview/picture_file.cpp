/*
 * Opens a regular file and reads its bytes in bounded steps, either the first part alone or the
 * whole into one anonymous mapping. PictureFile::Open fixes the size that head() and whole() take
 * as their limit. Both fill their memory through readAt(), which takes explicit offsets, so bytes
 * a caller already has are passed back in and not read again. whole() gets its memory from
 * FileBuffer::Allocate and records with setUsed() how much of it was filled.
 */
#include "ui/preview/picture_file.h"

#include <errno.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "ui/preview/preview.h"

namespace preview {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The most read at once: a load that is no longer wanted stops after this
// much, a quarter of a second on a card read at 1 MB/s.
constexpr std::size_t kReadStep = std::size_t{256} << 10;

std::size_t RoundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

}  // namespace

core::Outcome<FileBuffer> FileBuffer::Allocate(std::size_t size) {
    FileBuffer buffer(size);
    if (size == 0) return buffer;
    const bool huge = size >= kHugePage;
    // For 3 MiB this maps 4 + 2 = 6 MiB: moving the start up to a 2 MiB boundary skips less than 2
    // MiB, so the rounded 4 MiB still fit behind it.
    const std::size_t mapped = huge ? RoundUp(size, kHugePage) + kHugePage : size;  // room to align the huge pages
    void* pages = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return core::Result(ENOMEM);
    buffer.mapping_ = static_cast<char*>(pages);
    buffer.mapped_ = mapped;
    char* data = buffer.mapping_;
    if (huge) {
        data += RoundUp(std::uintptr_t(data), kHugePage) - std::uintptr_t(data);
        ::madvise(data, RoundUp(size, kHugePage), MADV_HUGEPAGE);  // a hint: small pages without it
    }
    buffer.data_ = data;
    return buffer;
}

// Clearing the source's mapping_ leaves one owner to unmap it; data_ stays valid because the pages
// do not move.
FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(other.mapped_),
      data_(other.data_),
      size_(other.size_),
      used_(other.used_) {}

FileBuffer::~FileBuffer() noexcept {
    // Unmaps from mapping_, as data_ may lie further in.
    if (mapping_ != nullptr) ::munmap(mapping_, mapped_);
}

core::Outcome<PictureFile> PictureFile::Open(core::FileSystem& fs, const std::string& path) {
    // Looked at before it is opened, and again once open, in case the path
    // was given another file in between.
    const auto before = fs.fileStatus(core::kCurrentDirectory, path);
    if (!before.ok()) return before.result();
    if (before.value().kind != core::EntryKind::File) return core::Result(kNotARegularFile);
    auto fd = fs.openFile(core::kCurrentDirectory, path);
    if (!fd.ok()) return fd.result();
    const auto opened = fs.openFileStatus(fd.value().get());
    if (!opened.ok()) return opened.result();
    if (opened.value().kind != core::EntryKind::File) return core::Result(kNotARegularFile);
    // The size comes from the open descriptor, so it belongs to the file that will be read.
    return PictureFile(fs, std::move(fd).value(), qint64(opened.value().size));
}

core::Outcome<std::size_t> PictureFile::readAt(char* into, std::size_t count, qint64 offset,
                                               std::stop_token stop) const {
    std::size_t got = 0;
    while (got < count) {
        if (stop.stop_requested()) return core::Result(kCancelled);
        // A 600 KiB request goes as 256, 256 and 88 KiB, with the stop checked before each; a
        // shorter read just adds another round.
        const std::size_t step = std::min(count - got, kReadStep);
        const auto read = fs_.readAt(fd_.get(), into + got, step, static_cast<unsigned long long>(offset) + got);
        if (!read.ok()) return read.result();
        if (read.value() == 0) break;  // the file ended, or shrank since it was opened
        got += read.value();
    }
    return got;
}

core::Outcome<QByteArray> PictureFile::head(qsizetype count, const QByteArray& start) const {
    QByteArray bytes = start;
    const qsizetype known = bytes.size();
    // Never below what `start` holds, nor past the file's size: with 64 KiB known, 128 asked and a
    // 100 KiB file, 36 KiB are read.
    bytes.resize(std::clamp(qint64(count), qint64(known), std::max(size_, qint64(known))));
    const auto got = readAt(bytes.data() + known, std::size_t(bytes.size() - known), known);
    if (!got.ok()) return got.result();
    bytes.truncate(known + qsizetype(got.value()));
    return bytes;
}

core::Outcome<FileBuffer> PictureFile::whole(const QByteArray& head, std::stop_token stop) const {
    auto allocated = FileBuffer::Allocate(std::size_t(std::max(size_, qint64(head.size()))));
    if (!allocated.ok()) return allocated.result();
    FileBuffer buffer = std::move(allocated).value();
    if (!head.isEmpty()) std::memcpy(buffer.data(), head.constData(), std::size_t(head.size()));
    const auto got =
        readAt(buffer.data() + head.size(), buffer.size() - std::size_t(head.size()), head.size(), std::move(stop));
    if (!got.ok()) return got.result();
    // After a short read, this keeps the unfilled tail out of bytes().
    buffer.setUsed(std::size_t(head.size()) + got.value());
    return buffer;
}

}  // namespace preview
