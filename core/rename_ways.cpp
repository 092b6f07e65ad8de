// The ways to rename without replacing another file. A rename or link that
// failed may have been carried out all the same (see rename_file.cpp): each
// way looks at both names after a failed call before it tells a failure.

#include "core/rename_ways.h"

namespace core {
namespace {

// Errors by which link() says that the file system has no hard links.
bool MeansNoHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

// Whether FAT (fusefat takes ASCII long names only) and exFAT both store a
// file name as it is.
bool StoredByEveryCard(std::string_view name) {
    if (name.empty() || name.size() > kNameMax || name.back() == '.' || name.back() == ' ') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c >= 0x20 && c < 0x7F && std::string_view("\"*/:<>?\\|").find(c) == std::string_view::npos;
    });
}

}  // namespace

Result RoomForLongerNames::check() {
    if (!expected_) return Result();
    if (!room_) {
        // A volume that cannot tell its free space is not taken for full.
        const Outcome<unsigned long long> free = fs_.freeSpace(dir_);
        room_ = free.ok() && free.value() == 0 ? Result(ENOSPC) : Result();
    }
    return *room_;
}

// The kernel moves the renamed inode to the new name, so the identity
// follows the file even where the file system numbers entries by spelling.
// A match only tells success: where another program removed the file and a
// newcomer took its number and the new name, the file was not this one's to
// keep, and nothing is removed or replaced on the strength of it.
bool RenameWay::tookEffect(Place from, Place to, const FileId& source, OldName oldName) {
    return IsFile(fs_.identify(to.dir, to.name), source) &&
           (oldName == OldName::Skipped || IsMissing(fs_.identify(from.dir, from.name)));
}

bool RenameWay::lost(Place from, Place to, const FileId* source) {
    if (!IsMissing(fs_.identifyAfresh(from.dir, from.name))) return false;
    const Outcome<FileId> there = fs_.identifyAfresh(to.dir, to.name);
    return source != nullptr ? !IsFile(there, *source) : IsMissing(there);
}

bool NoReplaceFlag::refused(Result failure) const {
    return !shown_ && (failure.error() == EINVAL || failure.error() == ENOSYS);
}

// The kernel does all the checking; the file's identity tells only, after a
// failed call, whether the file found under the new name is this one.
RenameAnswer NoReplaceFlag::rename(Place from, Place to, const Outcome<FileId>& source, OldName /*oldName*/) {
    const FileId* identity = source.ok() ? &source.value() : nullptr;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const Result result = fs_.renameNoReplace(from.dir, from.name, to.dir, to.name);
        if (result.ok()) {
            shown_ = true;
            return {};
        }
        // A rename that never replaces was carried out when the old name is
        // gone and the new one holds the file, whatever the call answered (a
        // volume that fails or a FUSE daemon may answer an error for work
        // done). Two answers are the kernel's own look at the names, and a
        // file found missing after them is not one this call moved: EEXIST
        // (the new name was taken, nothing was done) and ENOENT (the old name
        // was missing already).
        const bool looked = result.error() == EEXIST || result.error() == ENOENT;
        if (!looked && IsMissing(fs_.identify(from.dir, from.name))) {
            const Outcome<FileId> there = fs_.identify(to.dir, to.name);
            if (identity != nullptr ? IsFile(there, *identity) : there.ok()) {
                shown_ = true;
                return {};
            }
            // Under neither name, or another file under the new one: lost,
            // unless the flag itself was refused, by a volume that has not
            // shown it has the flag, and so nothing was done (the file had
            // gone before).
            if (!refused(result) && lost(from, to, identity)) return {.result = result, .lost = true};
        }
        // Interrupted while the old name is still there: asking again is
        // safe, as the call never replaces.
        if (result.error() != EINTR) return {.result = result};
    }
    return {.result = Result(EINTR)};
}

bool HardLink::refused(Result failure) const { return MeansNoHardLinks(failure.error()); }

RenameAnswer HardLink::rename(Place from, Place to, const Outcome<FileId>& source, OldName /*oldName*/) {
    if (!source.ok()) return {.result = source.result()};
    const FileId& file = source.value();
    // Where both names may be one entry of a case-insensitive file system,
    // the new name's identity cannot tell that the link was made.
    const bool linkShows = !EqualIgnoringAsciiCase(FileNamePart(from.name), FileNamePart(to.name));
    Result linked(EINTR);
    for (int attempt = 0; attempt < kAttempts && linked.error() == EINTR; ++attempt) {
        linked = fs_.link(from.dir, from.name, to.dir, to.name);
        // A link that was made in spite of the error told is as good as one
        // that was told; one interrupted before it was made is safe to ask
        // for again. The file is still linked under its old name, so that
        // its inode number cannot have gone to another file meanwhile.
        if (!linked.ok() && linkShows && IsFile(fs_.identify(to.dir, to.name), file)) linked = Result();
    }
    if (!linked.ok()) return {.result = linked};
    RenameAnswer answer{.result = remove(from, file)};
    if (!answer.result.ok() && !remove(to, file).ok()) {
        // Neither name could be removed (a share that stopped answering):
        // unless another file stands under the new name now, the file has
        // both, and the dialog says so.
        const Outcome<FileId> atNewName = fs_.identify(to.dir, to.name);
        if (!IsMissing(atNewName) && (!atNewName.ok() || IsFile(atNewName, file))) answer.alsoNamed = to.name;
    }
    return answer;
}

// Both identity checks below compare with a file known to be linked under
// a name at that moment: an inode number in use is no other file's, even on
// file systems that hand a freed number straight to the next new file.
Result HardLink::remove(Place place, const FileId& expected) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const Outcome<FileId> now = fs_.identify(place.dir, place.name);
        if (IsMissing(now)) return Result();                // gone already, by an interrupted call or another program
        if (!IsFile(now, expected)) return Result(EEXIST);  // not the entry meant any more
        const Result removed = fs_.unlink(place.dir, place.name);
        if (removed.error() != EINTR) return removed;
    }
    return Result(EINTR);
}

RenameAnswer FreeName::rename(Place from, Place to, const Outcome<FileId>& source, OldName oldName) {
    if (!source.ok()) return {.result = source.result()};
    const FileId& file = source.value();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The plain rename replaces what it finds: it only ever goes to a
        // name that was free a moment ago. A lookup that fails otherwise
        // than with ENOENT does not tell that the name is free. Asking the
        // volume itself costs nothing more for a name that is missing, the
        // usual case (the temporary name of a change of letter case too):
        // what it adds is a fresh look at the entry a lookup found.
        const Outcome<FileId> taken = fs_.identifyAfresh(to.dir, to.name);
        if (taken.ok()) return {.result = Result(EEXIST)};
        if (!IsMissing(taken)) return {.result = taken.result()};
        if (const Result storable = canStore(to); !storable.ok()) return {.result = storable};

        const Result result = fs_.renamePlain(from.dir, from.name, to.dir, to.name);
        // Some FUSE file systems report a rename they did not make, or make
        // one they report as failed: what counts is where the file is now.
        if (tookEffect(from, to, file, oldName)) return {};
        const bool isLost = lost(from, to, &file);
        // told done, but the file is not under its new name
        if (result.ok()) return {.result = Result(EIO), .lost = isLost};
        if (isLost) return {.result = result, .lost = true};
        // Interrupted before it was carried out: asked again after a new
        // lookup of the name.
        if (result.error() != EINTR) return {.result = result};
    }
    return {.result = Result(EINTR)};
}

// fusefat takes the old entry out of its directory before it finds that it
// cannot store the new name, and the file is lost. A name that every card
// stores (printable ASCII without the characters FAT refuses, no space or
// dot at its end, 255 bytes at most) goes straight to the rename. Any other
// name is first made as an empty directory and removed again, which tells
// whether the volume stores it and costs no file anything: another program
// that wanted that name meanwhile finds it taken, or its file inside makes
// the removal fail and the rename is not made.
Result FreeName::canStore(Place to) {
    if (StoredByEveryCard(FileNamePart(to.name))) return Result();
    const Result made = fs_.makeDirectory(to.dir, to.name);
    if (made.error() == ENOENT && fs_.identify(to.dir, DirectoryPart(to.name) + "/.").ok())
        return Result(EINVAL);  // exFAT through FUSE: a name it cannot store, as if the directory were missing
    if (!made.ok()) return made;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const Result removed = fs_.removeDirectory(to.dir, to.name);
        if (removed.ok()) return removed;
        if (removed.error() == ENOENT) return Result();  // removed by the call a signal interrupted
        if (removed.error() != EINTR) return Result(EEXIST);
    }
    return Result(EINTR);
}

// gvfs's view of a share offers no hard links, and its no-replace rename is a
// look at the new name on the server, then a rename that, where the server
// finds the name taken after all, removes the file there and renames again:
// a file that another program makes between the two is lost. The server
// itself makes a new file only where the name is free. So the new name is
// first taken by an empty file of this rename's own, and the file renamed
// over it: another program that makes a file under that name meanwhile is
// refused by the server. The window left is for a program that looked the
// name up before it was taken and then opens it to write without asking
// for a new file: it writes into the empty file, which the rename replaces.
// Should the rename fail, the empty file stays: the view numbers files by
// their names, so that it cannot be told from a newcomer under that name.
RenameAnswer OverReservation::rename(Place from, Place to, const Outcome<FileId>& source, OldName /*oldName*/) {
    if (!source.ok()) return {.result = source.result()};
    if (const Result reserved = fs_.makeFile(to.dir, to.name); !reserved.ok()) return {.result = reserved};
    const Result result = fs_.renamePlain(from.dir, from.name, to.dir, to.name);
    if (tookEffect(from, to, source.value(), OldName::Asked)) return {};
    return {.result = result.ok() ? Result(EIO) : result, .lost = lost(from, to, &source.value())};
}

}  // namespace core
