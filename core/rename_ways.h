#pragma once
// The ways a Renamer renames a file without replacing another, each a type
// of its own behind one interface. Which of them a volume offers is the
// Renamer's to learn (Renamer::chooseWays); what they all share (looking at
// both names after a failed call) is here too.

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_system.h"
#include "core/path.h"
#include "core/rename_answer.h"
#include "core/result.h"

namespace core {

// How often a call that signals keep interrupting is tried.
inline constexpr int kAttempts = 5;
// The longest file name the kernel takes.
inline constexpr std::size_t kNameMax = 255;

// Whether a lookup found the name missing, and whether it found the file
// `expected` there.
inline bool IsMissing(const Outcome<FileId>& id) { return !id.ok() && id.result().error() == ENOENT; }
inline bool IsFile(const Outcome<FileId>& id, const FileId& expected) { return id.ok() && id.value() == expected; }

// A name relative to an open directory.
struct Place {
    int dir;
    const std::string& name;
};

// Whether `place` is an entry of the open directory `dir` itself.
inline bool IsEntryOf(int dir, Place place) { return place.dir == dir && DirectoryPart(place.name) == "."; }

// Whether the old name of a rename is looked up after it: Asked, or Skipped
// where the lookup that comes next answers it (see
// Renamer::renameThroughTemporary).
enum class OldName { Asked, Skipped };

// Whether the new names are longer than the old ones, and if so what the
// volume's free space allows them, asked once.
class RoomForLongerNames {
public:
    RoomForLongerNames(FileSystem& fs, int dir) : fs_(fs), dir_(dir) {}
    void expect() { expected_ = true; }
    // ENOSPC when the new names grow and the volume has no free space left.
    Result check();

private:
    FileSystem& fs_;
    int dir_;
    bool expected_ = false;
    std::optional<Result> room_;
};

// One way to rename a file without replacing another.
class RenameWay {
public:
    virtual ~RenameWay() = default;

    // Renames `from` to `to` without any letter-case reasoning: EEXIST when
    // `to` exists. `source` is the file's identity as looked up just before,
    // or the failure of that lookup. A failed answer tells whether the file
    // is lost, or under both names.
    virtual RenameAnswer rename(Place from, Place to, const Outcome<FileId>& source, OldName oldName) = 0;
    // Whether `failure` tells that the volume does not offer this way at
    // all, so that the next one is tried.
    virtual bool refused(Result /*failure*/) const { return false; }
    // After the volume refused this way: a failure that every other way
    // would meet as well, or success.
    virtual Result afterRefusal() { return Result(); }
    // Whether the volume looks the new name up, in any letter case, before
    // it renames: a change of letter case would find the name taken by the
    // file itself, and goes through a temporary name at once.
    virtual bool looksUpNewName() const { return false; }
    // Whether the renames are plain ones to names a lookup has just found
    // free (FAT and exFAT through FUSE): the last file moved is flushed of
    // its own, and where the directory folds letter case a lookup of the old
    // name is spared.
    virtual bool toFreeNames() const { return false; }

protected:
    explicit RenameWay(FileSystem& fs) : fs_(fs) {}
    // Whether the file `source` is under `to` and (where asked) has left
    // `from`.
    bool tookEffect(Place from, Place to, const FileId& source, OldName oldName);
    // After a failed move of a file that was under `from` when it began:
    // whether it is under neither name now, or another file is under `to`
    // (`source`: its identity, where known). Asks the volume itself, past the
    // kernel's memory of the names.
    bool lost(Place from, Place to, const FileId* source);

    FileSystem& fs_;
};

// The kernel's no-replace rename (renameat2 with RENAME_NOREPLACE).
class NoReplaceFlag final : public RenameWay {
public:
    NoReplaceFlag(FileSystem& fs, RoomForLongerNames& room) : RenameWay(fs), room_(room) {}
    RenameAnswer rename(Place from, Place to, const Outcome<FileId>& source, OldName oldName) override;
    bool refused(Result failure) const override;
    // A volume without the flag may take a file's old entry out before it
    // finds no room for the new one: see Renamer::expectLongerNames.
    Result afterRefusal() override { return room_.check(); }

private:
    RoomForLongerNames& room_;
    // Whether the volume has carried out a rename with the flag: from then
    // on EINVAL and ENOSYS are the file's own, not a flag refused.
    bool shown_ = false;
};

// A hard link to the new name, which the volume makes only where the name
// is free, then the old name removed.
class HardLink : public RenameWay {
public:
    explicit HardLink(FileSystem& fs) : RenameWay(fs) {}
    RenameAnswer rename(Place from, Place to, const Outcome<FileId>& source, OldName oldName) override;
    bool refused(Result failure) const override;

private:
    // Unlinks `place` if it is still the entry `expected`; succeeds when the
    // name is gone.
    Result remove(Place place, const FileId& expected);
};

// The hard link on an SMB share, where the no-replace flag is the client's
// own check alone: the server makes the link only where the name is free.
class ServerLink final : public HardLink {
public:
    using HardLink::HardLink;
    // An SMB client that looks up the new spelling on a server that matches
    // names in any letter case finds the file itself, and keeps that entry
    // after the file has left its old name: the link to the new spelling
    // would find it taken for up to a minute.
    bool looksUpNewName() const override { return true; }
};

// A plain rename to a name that a lookup has just found free and that the
// volume can store, after which the old name must be gone and the new one
// must hold the file (FAT and exFAT through FUSE, which have neither the
// flag nor hard links).
class FreeName final : public RenameWay {
public:
    explicit FreeName(FileSystem& fs) : RenameWay(fs) {}
    RenameAnswer rename(Place from, Place to, const Outcome<FileId>& source, OldName oldName) override;
    // The new name is looked up first, in any letter case on these volumes.
    bool looksUpNewName() const override { return true; }
    bool toFreeNames() const override { return true; }

private:
    // Succeeds when the volume can store the name `to`, which is free.
    Result canStore(Place to);
};

// A plain rename over an empty file that the server has just made under the
// new name (GNOME's view of a share, gvfsd-fuse).
class OverReservation final : public RenameWay {
public:
    explicit OverReservation(FileSystem& fs) : RenameWay(fs) {}
    RenameAnswer rename(Place from, Place to, const Outcome<FileId>& source, OldName oldName) override;
};

}  // namespace core
