#pragma once
// Renaming files without ever replacing another, on every file system the
// camera cards and disks of our users carry.

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/file_system.h"
#include "core/rename_answer.h"
#include "core/rename_flushes.h"
#include "core/rename_ways.h"
#include "core/result.h"

namespace core {

// Renames the files of one directory for one operation (a batch, or a
// single rename). It never replaces an existing file, in the way the
// directory's file system allows: the no-replace rename; else a hard link to
// the new name, then the old name removed (on an SMB share at once, where the
// flag is the client's check alone); else, where there is neither (FAT
// and exFAT through FUSE), a plain rename to a name that a lookup has just
// found free and that the volume can store, after which the old name must be gone and the new one must
// hold the file. On GNOME's view of a share (gvfsd-fuse), whose no-replace rename the server does not
// hold to, the new name is first taken by an empty file that the server makes only where the name is free,
// and the file renamed over it. No rename ever targets a name that exists: the one window
// left is the few microseconds between that lookup and the rename, in which
// another program would have to create the very same name. Which way works
// is learned at the first rename and kept for the others. Each way is a
// type of its own (rename_ways.h).
//
// After any failed call the Renamer looks at both names before it reports a
// failure, so that a rename the volume carried out but answered with an
// error is a success.
class Renamer {
public:
    // `dir` is the open directory that names are relative to; it must stay
    // open while the Renamer lives.
    Renamer(FileSystem& fs, int dir) : fs_(fs), dir_(dir), room_(fs, dir) {}

    // Renames (or moves) `from` to `to`, both relative to the directory (a
    // name that starts with "/" is a path of its own). A rename onto the
    // file's own name succeeds and changes nothing; a rename that changes
    // only the letter case works on case-insensitive file systems. Fails with
    // EEXIST when the new name is taken; a failure tells where the file is.
    RenameAnswer rename(const std::string& from, const std::string& to) { return rename(dir_, from, dir_, to); }
    RenameAnswer rename(int fromDir, const std::string& from, int toDir, const std::string& to);

    // Whether the Renamer's directory lies on a share of the kernel's network
    // clients (SMB, NFS), whose calls fail with EAGAIN when the server has
    // not answered in time.
    bool onNetworkShare() { return IsNetworkShare(ownVolumeType()); }

    // Tells the Renamer that its new names are longer than the old ones. On
    // a volume without the no-replace flag, which may take a file's old
    // entry out before it finds no room for the new one, the volume is then
    // asked for its free space before the first rename: a volume with none
    // fails every rename with ENOSPC, and no file is touched.
    void expectLongerNames() { room_.expect(); }

    // Flushes the renames made so far to the volume: the Renamer's
    // directory, and each other directory that received a file; where
    // renames go to free names (FAT and exFAT through FUSE), also the last
    // file moved, as fusefat writes its directories back only on the flush
    // of a file. On the kernel's FAT the whole volume is flushed first, so
    // that each renamed file's entry is written with its clusters and size.
    // A volume that offers no such flush (EINVAL, ENOSYS, ENOTSUP) counts as
    // flushed. Nothing to flush when nothing moved.
    //
    // On the kernel's FAT the volume is also flushed as the renames go: a
    // rename left to the kernel's own writeback may reach the card as a new
    // entry without the file's clusters, and a card pulled then has lost the
    // file. On the kernel's exFAT the directory is flushed so (which writes
    // the whole card there): a directory grown for new entries may reach the
    // card with them but without its new size, and the files past its old
    // size are lost. See RenameFlushes::flushAsItGoes.
    Result flush() { return flushes_ ? flushes_->flush() : Result(); }

private:
    // File names, as they are and with their ASCII letters folded.
    class NameSet {
    public:
        void insert(const std::string& name);
        void erase(const std::string& name);
        bool holdsExactly(const std::string& name) const { return exact_.contains(name); }
        bool holdsInAnyCase(const std::string& name) const;

    private:
        std::unordered_set<std::string> exact_;
        std::unordered_multiset<std::string> folded_;
    };

    // Takes the ways the volume's type tells, once, before the first rename.
    void chooseWays();
    // The way kept, or while none is, the first one to be tried.
    const RenameWay& way() const { return *ways_.front(); }
    // The magic number of the volume of the Renamer's directory.
    unsigned long ownVolumeType();
    // One rename without any letter-case reasoning, in the way kept or, until
    // one works, in each way in turn: EEXIST when `to` exists. Notes in
    // `answer` whether the file is lost or under both names.
    Result renameOnce(Place from, Place to, RenameAnswer& answer, OldName oldName = OldName::Asked);
    // Whether `to` is `from` with only the case of letters changed, in a
    // directory that holds no other file of that spelling.
    bool changesCaseOnly(Place from, Place to);
    // After a rename to `to` that found the name taken: whether it was taken
    // by the file's own name in another spelling rather than by another
    // file, in the same directory: `to` is the file itself (exFAT folds the
    // letter case of every script, as in "Été" and "été"), or
    // a lookup finds `to` free (vfat's short 8.3 alias of the old name, whose
    // letters it folds by the code page, is the new name's too).
    bool takenBySpelling(Place from, Place to);
    Result renameThroughTemporary(Place from, Place to, RenameAnswer& answer);
    // Whether the Renamer's directory matches names without regard to their
    // letter case, asked while a file of it is under the name `temporary`.
    bool foldsCase(Place temporary);
    // Whether the directory holds `name` in exactly this spelling.
    bool holdsExactly(int dir, const std::string& name);
    // The names of the Renamer's directory, read at the first call; null
    // when they cannot be read.
    const NameSet* ownNames();
    // Keeps the names read by holdsExactly up to date, and tells the flushes
    // what moved.
    void renamed(Place from, Place to);

    FileSystem& fs_;
    int dir_;
    // The magic number of the volume of the Renamer's directory, asked once;
    // 0 where it cannot be told.
    std::optional<unsigned long> ownVolumeType_;
    // The ways the volume may offer, in the order they are tried until one
    // works; from then on that one alone. Empty before the first rename.
    std::vector<std::unique_ptr<RenameWay>> ways_;
    // Asked by the ways that follow a refused no-replace flag.
    RoomForLongerNames room_;
    // The names of the directory, read once at the first change of letter
    // case and kept up to date with the renames made since.
    std::optional<NameSet> names_;
    // Whether the directory folds letter case, asked at the first change of
    // letter case that goes to free names there.
    std::optional<bool> foldsCase_;
    // Made at the first rename.
    std::optional<RenameFlushes> flushes_;
};

}  // namespace core
