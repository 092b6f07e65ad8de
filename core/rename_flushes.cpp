#include "core/rename_flushes.h"

#include <cerrno>

namespace core {
namespace {

// A flush that a volume does not offer has nothing to flush.
Result Offered(Result flushed) {
    const int error = flushed.error();
    return error == EINVAL || error == ENOSYS || error == ENOTSUP ? Result() : flushed;
}

}  // namespace

void RenameFlushes::moved(Place to, bool fileToo) {
    moved_ = true;
    if (IsKernelFat(volumeType_) || IsKernelExFat(volumeType_)) flushAsItGoes();
    if (fileToo) lastMoved_.emplace(to.dir, to.name);
    if (!IsEntryOf(dir_, to)) receivers_.emplace(to.dir, DirectoryPart(to.name));
}

bool RenameFlushes::entriesWaitForFiles(int dir) {
    if (dir == dir_) return IsKernelFat(volumeType_);
    const Outcome<unsigned long> type = fs_.volumeType(dir);
    return type.ok() && IsKernelFat(type.value());
}

void RenameFlushes::flushAsItGoes() {
    const auto now = std::chrono::steady_clock::now();
    if (lastAsItGoes_ && now - lastAsItGoes_->first < lastAsItGoes_->second) return;
    // A volume that fails here fails the flush at the end too, which tells.
    // The kernel's exFAT writes the whole card on the flush of a directory,
    // the grown directory's size among it; its flush of the volume would
    // also mark the card clean, and the next rename would mark it in use
    // again, each a write that waits for the card.
    Ignore(IsKernelFat(volumeType_) ? fs_.flushVolume(dir_) : fs_.flush(dir_), "the flush at the end tells a failure");
    const auto end = std::chrono::steady_clock::now();
    lastAsItGoes_.emplace(end, end - now);
}

Result RenameFlushes::flushDirectory(int dir) {
    // The volume's flush writes every renamed file's entry whole, then the
    // directories; the directory's own flush before it would write the new
    // entries without their files.
    if (entriesWaitForFiles(dir))
        if (const Result volume = Offered(fs_.flushVolume(dir)); !volume.ok()) return volume;
    return Offered(fs_.flush(dir));
}

Result RenameFlushes::flush() {
    if (!moved_) return Result();
    Result flushed = flushDirectory(dir_);
    for (const auto& [dir, path] : receivers_) {
        const Outcome<UniqueFd> open = fs_.openDirectory(dir, path);
        // A directory that received a file and cannot be opened now has gone
        // with the file, or holds it out of reach: nothing left to flush.
        const Result each = open.ok() ? flushDirectory(open.value().get()) : Result();
        if (flushed.ok()) flushed = each;
    }
    if (lastMoved_) {
        // A file that has left its new name since has nothing of this
        // operation to flush.
        const Result file = fs_.flushFile(lastMoved_->first, lastMoved_->second);
        if (flushed.ok() && file.error() != ENOENT) flushed = Offered(file);
    }
    lastMoved_.reset();
    moved_ = false;
    receivers_.clear();
    return flushed;
}

}  // namespace core
