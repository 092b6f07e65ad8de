#pragma once
// A picture file opened for its preview, and the memory that holds its bytes.

#include <QByteArray>
#include <QtGlobal>
#include <cstddef>
#include <stop_token>
#include <string>
#include <utility>

#include "core/file_system.h"
#include "core/result.h"

namespace preview {

// Memory for a file's bytes, the only copy that the walk and the decoder
// read. A large file goes into huge pages where the system offers them:
// touching a few thousand fresh small pages costs more than reading the file
// into them, on a virtual machine many times more.
class FileBuffer {
public:
    // Room for `size` bytes; ENOMEM when the memory cannot be had.
    static core::Outcome<FileBuffer> Allocate(std::size_t size);
    FileBuffer(FileBuffer&& other) noexcept;
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;
    FileBuffer& operator=(FileBuffer&&) = delete;
    ~FileBuffer() noexcept;

    char* data() { return data_; }
    std::size_t size() const { return size_; }
    void setUsed(std::size_t used) { used_ = used; }
    // The bytes read, without a copy; valid while this buffer lives.
    QByteArray bytes() const { return QByteArray::fromRawData(data_, qsizetype(used_)); }

private:
    explicit FileBuffer(std::size_t size) : size_(size) {}

    char* mapping_ = nullptr;
    std::size_t mapped_ = 0;
    char* data_ = nullptr;
    std::size_t size_;
    std::size_t used_ = 0;
};

// A regular file open for reading, read through a file system. A pipe or
// device named like a picture is refused unopened: opening one for reading
// may wait for a writer, or wake one, or set a device going.
class PictureFile {
public:
    // kNotARegularFile when the path names no regular file; the error when it
    // cannot be looked at or opened. `fs` must outlive the file.
    static core::Outcome<PictureFile> Open(core::FileSystem& fs, const std::string& path);

    PictureFile(PictureFile&& other) noexcept = default;
    PictureFile& operator=(PictureFile&&) = delete;

    // The size the file had when it was opened.
    qint64 size() const { return size_; }

    // The file's first `count` bytes, fewer when it is shorter; the error
    // when reading fails. Only the bytes after `start`, the file's first
    // bytes as an earlier call gave them, are read.
    core::Outcome<QByteArray> head(qsizetype count, const QByteArray& start = {}) const;

    // The whole file as long as it was when opened: `head`, its first bytes
    // as head() gave them, and the rest read after them; fewer bytes when it
    // has shrunk since, never more when it has grown. The error when reading
    // fails; ECANCELED once `stop` is asked, checked between reads of a few
    // hundred kilobytes.
    core::Outcome<FileBuffer> whole(const QByteArray& head, std::stop_token stop = {}) const;

private:
    PictureFile(core::FileSystem& fs, core::UniqueFd fd, qint64 size) : fs_(fs), fd_(std::move(fd)), size_(size) {}

    // Reads from `offset` until `count` bytes came, the file ended or `stop`
    // is asked; the bytes read, or the error.
    core::Outcome<std::size_t> readAt(char* into, std::size_t count, qint64 offset, std::stop_token stop = {}) const;

    core::FileSystem& fs_;
    core::UniqueFd fd_;
    qint64 size_;
};

}  // namespace preview
