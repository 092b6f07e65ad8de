#pragma once
// What the renames of one operation leave for the volume to write, and the
// flushes that write it: as the renames go, and at the end.

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/file_system.h"
#include "core/rename_ways.h"

namespace core {

// The flushes of the renames of one directory (see Renamer::flush).
class RenameFlushes {
public:
    // `dir` is the operation's open directory, on a volume of type
    // `volumeType`.
    RenameFlushes(FileSystem& fs, int dir, unsigned long volumeType) : fs_(fs), dir_(dir), volumeType_(volumeType) {}

    // After a file moved to `to`: flushes as the renames go where the volume
    // needs it, and notes what the flush at the end writes; `fileToo` where
    // the file itself is flushed then, if it is the last one moved.
    void moved(Place to, bool fileToo);
    // Writes what the renames since the last flush left: the operation's
    // directory, each other directory that received a file, and the last
    // file moved where asked.
    Result flush();

private:
    // Whether the volume of the open directory `dir` writes a renamed
    // file's new entry whole only with the file (the kernel's FAT).
    bool entriesWaitForFiles(int dir);
    // Writes the directory `dir` out; on a volume whose entries wait for
    // their files, the volume first.
    Result flushDirectory(int dir);
    // After a rename on the kernel's FAT or exFAT: flushes the volume (FAT)
    // or the directory (exFAT), unless less time has passed since its last
    // flush ended than that flush took. Where a flush is quick (a fast card,
    // a USB stick), each rename is whole on the medium before the next one;
    // on a slow card the renames are flushed in groups, and the flushes take
    // about as long as the renames, not many times longer.
    void flushAsItGoes();

    FileSystem& fs_;
    int dir_;
    unsigned long volumeType_;
    // When the last flush as the renames go ended, and what it took.
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::duration>> lastAsItGoes_;
    // Whether a file has moved since the last flush.
    bool moved_ = false;
    // The last file moved, as its new directory and name, where it is
    // flushed.
    std::optional<std::pair<int, std::string>> lastMoved_;
    // The directories other than the operation's own that received a file:
    // each as a directory and a path relative to it.
    std::set<std::pair<int, std::string>> receivers_;
};

}  // namespace core
