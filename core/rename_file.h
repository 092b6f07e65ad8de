#pragma once
// Renaming files without ever replacing another, on every file system the
// camera cards and disks of our users carry.

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/file_system.h"
#include "core/rename_answer.h"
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
// is learned at the first rename and kept for the others.
//
// After any failed call the Renamer looks at both names before it reports a
// failure, so that a rename the volume carried out but answered with an
// error is a success.
class Renamer {
public:
    // `dir` is the open directory that names are relative to; it must stay
    // open while the Renamer lives.
    Renamer(FileSystem& fs, int dir) : fs_(fs), dir_(dir) {}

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
    void expectLongerNames() { longerNames_ = true; }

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
    // size are lost. See flushAsItGoes.
    Result flush();

private:
    Result renameFile(int fromDir, const std::string& from, int toDir, const std::string& to);

    enum class Way { Unknown, NoReplaceFlag, HardLink, ServerLink, FreeName, OverReservation };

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

    struct Place {
        int dir;
        const std::string& name;
    };

    // Whether the old name of a rename to a free name is looked up after it:
    // Asked, or Skipped where the lookup that comes next answers it (see
    // renameThroughTemporary).
    enum class OldName { Asked, Skipped };

    // Takes the way that the volume's type alone tells, once, before the
    // first rename.
    void chooseWay();
    // The magic number of the volume of the Renamer's directory.
    unsigned long ownVolumeType();
    // One rename without any letter-case reasoning: EEXIST when `to` exists.
    Result renameOnce(Place from, Place to, OldName oldName = OldName::Asked);
    // `source`: the file's identity, where known.
    Result renameNoReplace(Place from, Place to, const FileId* source);
    Result renameByLink(Place from, Place to, const FileId& source);
    // A plain rename to a name that a lookup has just found free.
    Result renameToFreeName(Place from, Place to, const FileId& source, OldName oldName);
    // A plain rename over an empty file that the server has just made under
    // the new name (gvfs's view of a share).
    Result renameOverReservation(Place from, Place to);
    // Succeeds when the volume can store the name `to`, which is free.
    Result canStore(Place to);
    // Unlinks `place` if it is still the entry `expected`; succeeds when the
    // name is gone.
    Result remove(Place place, const FileId& expected);
    // Whether the file `source` is under `to` and (where asked) has left
    // `from`.
    bool tookEffect(Place from, Place to, const FileId& source, OldName oldName);
    // After a failed move of a file that was under `from` when it began:
    // notes whether it is under neither name now (`source`: its identity,
    // where known). Asks the volume itself, past the kernel's memory of the
    // names.
    void noteIfLost(Place from, Place to, const FileId* source = nullptr);
    // ENOSPC when the new names grow and the volume has no free space left.
    Result roomForLongerNames();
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
    Result renameThroughTemporary(Place from, Place to);
    // Whether the Renamer's directory matches names without regard to their
    // letter case, asked while a file of it is under the name `temporary`.
    bool foldsCase(Place temporary);
    // Whether the directory holds `name` in exactly this spelling.
    bool holdsExactly(int dir, const std::string& name);
    // The names of the Renamer's directory, read at the first call; null
    // when they cannot be read.
    const NameSet* ownNames();
    bool inOwnDirectory(Place place) const;
    // Whether the volume of the open directory `dir` writes a renamed
    // file's new entry whole only with the file (the kernel's FAT).
    bool entriesWaitForFiles(int dir);
    // Writes the directory `dir` out; on a volume whose entries wait for
    // their files, the volume first.
    Result flushDirectory(int dir);
    // Whether renames on the Renamer's volume are flushed as they go (the
    // kernel's FAT and exFAT).
    bool flushesAsItGoes();
    // After a rename on such a volume: flushes the volume (FAT) or the
    // directory (exFAT), unless less time has passed since its last flush
    // ended than that flush took. Where a flush is quick (a fast card, a USB
    // stick), each rename is whole on the medium before the next one; on a
    // slow card the renames are flushed in groups, and the flushes take
    // about as long as the renames, not many times longer.
    void flushAsItGoes();
    // Keeps the names read by holdsExactly up to date, and notes what the
    // next flush has to write.
    void renamed(Place from, Place to);

    FileSystem& fs_;
    int dir_;
    Way way_ = Way::Unknown;
    bool wayChosen_ = false;
    // The magic number of the volume of the Renamer's directory, asked once;
    // 0 where it cannot be told.
    std::optional<unsigned long> ownVolumeType_;
    // Whether the SMB server has made a hard link for this operation.
    bool serverLinked_ = false;
    // The names of the directory, read once at the first change of letter
    // case and kept up to date with the renames made since.
    std::optional<NameSet> names_;
    std::optional<std::string> strandedAs_;
    std::optional<std::string> alsoNamed_;
    bool lost_ = false;
    bool longerNames_ = false;
    // What the volume's free space allows longer names, asked once.
    std::optional<Result> room_;
    // Whether the directory folds letter case, asked at the first change of
    // letter case that goes to free names there.
    std::optional<bool> foldsCase_;
    // When the last flush as the renames go ended, and what it
    // took.
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::duration>>
        lastFlushAsItGoes_;
    // Whether a file has moved since the last flush, and the directories
    // other than the Renamer's own that received one: each as a directory
    // and a path relative to it.
    bool moved_ = false;
    // The last file moved, as its new directory and name.
    std::optional<std::pair<int, std::string>> lastMoved_;
    std::set<std::pair<int, std::string>> receivers_;
};

}  // namespace core
