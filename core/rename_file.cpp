// Renaming without ever replacing another file, on every file system the
// camera cards and disks of our users carry.
//
// A rename or link that failed may have been carried out all the same: FUSE
// and network file systems finish the request they were sent when a signal
// interrupts the caller, and a card pulled out may answer EIO for a rename
// it made. Trying it again would meet its own work (the new name taken, the
// old one gone), and telling the user it failed would be wrong. After a
// failed call the engine therefore looks at both names to learn what
// happened, and repeats a call only where it did not.

#include "core/rename_file.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "core/path.h"

namespace core {
namespace {

// How often a call that signals keep interrupting is tried.
constexpr int kAttempts = 5;
// How many temporary names a change of letter case tries (a short one has
// two digits).
constexpr int kTemporaryNames = 99;
// The longest file name the kernel takes.
constexpr std::size_t kNameMax = 255;

// Whether two names, each relative to its directory, are entries of the same
// directory. Some file systems (FUSE FAT among them) hand out inode numbers
// by spelling, so the same spelling relative to the same directory counts as
// well as equal identities. The two directories are looked up together and
// both exist then, so that equal identities are one directory: a number in
// use is no other directory's.
bool InSameDirectory(FileSystem& fs, int dirA, std::string_view a, int dirB, std::string_view b) {
    const std::string parentA = DirectoryPart(a);
    const std::string parentB = DirectoryPart(b);
    const bool sameBase = parentA.starts_with('/') ? parentB.starts_with('/') : dirA == dirB;
    if (sameBase && parentA == parentB) return true;
    // "dir/." follows a link to the directory itself
    const Outcome<FileId> idA = fs.identify(dirA, parentA + "/.");
    const Outcome<FileId> idB = fs.identify(dirB, parentB + "/.");
    return idA.ok() && idB.ok() && idA.value() == idB.value();
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return FoldAscii(x) == FoldAscii(y); });
}

std::string Folded(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldAscii);
    return folded;
}

// Errors by which link() says that the file system has no hard links.
bool MeansNoHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

// How many bytes the character that starts with `lead` takes in UTF-8 (a
// byte that starts none counts as one), and how many UTF-16 units FAT and
// exFAT store it as.
std::size_t CharacterBytes(unsigned char lead) { return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1; }
std::size_t CharacterUnits(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

std::size_t Utf16Units(std::string_view name) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < name.size(); i += CharacterBytes(static_cast<unsigned char>(name[i])))
        units += CharacterUnits(static_cast<unsigned char>(name[i]));
    return units;
}

std::size_t RoundUp(std::size_t n, std::size_t step) { return (n + step - 1) / step * step; }

// Whether FAT stores `name` as a short 8.3 name alone, in one directory
// entry: a base of up to 8 characters and an extension of up to 3, capitals,
// digits and the few signs such a name takes.
bool IsShortName(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    const auto valid = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-~!#$%&'()@^{}").find(c) != std::string_view::npos;
    };
    return !base.empty() && base.size() <= 8 && extension.size() <= 3 &&
           (dot == std::string_view::npos || !extension.empty()) && std::all_of(base.begin(), base.end(), valid) &&
           std::all_of(extension.begin(), extension.end(), valid);
}

// The visible name a file waits under while its letter case changes, so that
// the user who finds it there sees what it is. It takes no more directory
// entries on a card than the old name, so that the directory need not grow
// between the two steps: fusefat garbles a FAT16 directory that grows there
// (files lost, entries doubled). A short 8.3 name keeps its base and takes
// the extension "R" and a number. Any other name keeps as much of itself as
// lets "-rename-" and a number fit in the long-name entries the old name
// fills (13 characters each on FAT, 15 on exFAT) and in the kernel's limit,
// cut at a character's boundary.
std::string TemporaryName(std::string_view oldName, int number) {
    if (IsShortName(oldName)) {
        const std::string digits = std::to_string(number);
        return std::string(oldName.substr(0, oldName.find('.'))) + ".R" +
               std::string(2 - std::min<std::size_t>(2, digits.size()), '0') + digits;
    }
    const std::string tag = "-rename-" + std::to_string(number);
    const std::size_t units = Utf16Units(oldName);
    const std::size_t room = std::min(RoundUp(units, 13), RoundUp(units, 15)) - tag.size();
    std::size_t keep = 0;
    std::size_t keptUnits = 0;
    while (keep < oldName.size()) {
        const auto lead = static_cast<unsigned char>(oldName[keep]);
        const std::size_t bytes = std::min(CharacterBytes(lead), oldName.size() - keep);
        if (keep + bytes > kNameMax - tag.size() || keptUnits + CharacterUnits(lead) > room) break;
        keep += bytes;
        keptUnits += CharacterUnits(lead);
    }
    return std::string(oldName.substr(0, keep)) + tag;
}

// Whether FAT (fusefat takes ASCII long names only) and exFAT both store a
// file name as it is.
bool StoredByEveryCard(std::string_view name) {
    if (name.empty() || name.size() > kNameMax || name.back() == '.' || name.back() == ' ') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return c >= 0x20 && c < 0x7F && std::string_view("\"*/:<>?\\|").find(c) == std::string_view::npos;
    });
}

bool IsMissing(const Outcome<FileId>& id) { return !id.ok() && id.result().error() == ENOENT; }
bool Is(const Outcome<FileId>& id, const FileId& expected) { return id.ok() && id.value() == expected; }

// A flush that a volume does not offer has nothing to flush.
Result Offered(Result flushed) {
    const int error = flushed.error();
    return error == EINVAL || error == ENOSYS || error == ENOTSUP ? Result() : flushed;
}

}  // namespace

RenameAnswer Renamer::rename(int fromDir, const std::string& from, int toDir, const std::string& to) {
    strandedAs_.reset();
    alsoNamed_.reset();
    lost_ = false;
    const Result result = renameFile(fromDir, from, toDir, to);
    return {result, strandedAs_, alsoNamed_, lost_};
}

Result Renamer::renameFile(int fromDir, const std::string& from, int toDir, const std::string& to) {
    const Place source{fromDir, from};
    const Place target{toDir, to};
    chooseWay();
    // Where the new name is looked up first (FAT and exFAT through FUSE,
    // case-insensitive) a change of letter case would only find it taken. An
    // SMB client that looks up the new spelling on a server that matches
    // names in any letter case finds the file itself, and keeps that entry
    // after the file has left its old name: the link to the new spelling
    // would find it taken for up to a minute.
    if ((way_ == Way::FreeName || way_ == Way::ServerLink) && changesCaseOnly(source, target))
        return renameThroughTemporary(source, target);
    const Result result = renameOnce(source, target);
    if (result.ok()) renamed(source, target);
    if (result.error() != EEXIST) return result;

    // The new name exists. It may be the file itself: the same entry (a
    // rename onto its own name, which changes nothing), or the same entry
    // spelled in another letter case on a case-insensitive file system.
    if (FileNamePart(from) == FileNamePart(to) && InSameDirectory(fs_, fromDir, from, toDir, to)) return Result();
    if (changesCaseOnly(source, target) || takenBySpelling(source, target))
        return renameThroughTemporary(source, target);
    return result;
}

bool Renamer::takenBySpelling(Place from, Place to) {
    if (FileNamePart(from.name) == FileNamePart(to.name) || !InSameDirectory(fs_, from.dir, from.name, to.dir, to.name))
        return false;
    const Outcome<FileId> there = fs_.identify(to.dir, to.name);
    if (IsMissing(there)) return true;
    const Outcome<FileId> source = fs_.identify(from.dir, from.name);
    return source.ok() && Is(there, source.value()) && !holdsExactly(to.dir, to.name);
}

bool Renamer::changesCaseOnly(Place from, Place to) {
    const std::string_view oldName = FileNamePart(from.name);
    const std::string_view newName = FileNamePart(to.name);
    return oldName != newName && EqualIgnoringAsciiCase(oldName, newName) &&
           InSameDirectory(fs_, from.dir, from.name, to.dir, to.name) && !holdsExactly(to.dir, to.name);
}

// The cifs client checks the no-replace flag against its own lookup of the
// new name only, and sends the server a rename that replaces: a file that
// another program made there since is replaced. The server makes a hard
// link only where the name is free.
// GNOME's view of a share (gvfsd-fuse) answers the no-replace rename, but
// its client looks the new name up before it asks the server to rename, and
// replaces what another program made there meanwhile.
void Renamer::chooseWay() {
    if (wayChosen_) return;
    wayChosen_ = true;
    const unsigned long type = ownVolumeType();
    if (IsSmbShare(type)) way_ = Way::ServerLink;
    if (IsFuseVolume(type)) {
        const Outcome<std::string> mount = fs_.mountType(dir_);
        if (mount.ok() && mount.value() == "fuse.gvfsd-fuse") way_ = Way::OverReservation;
    }
}

unsigned long Renamer::ownVolumeType() {
    if (!ownVolumeType_) {
        const Outcome<unsigned long> type = fs_.volumeType(dir_);
        ownVolumeType_ = type.ok() ? type.value() : 0;
    }
    return *ownVolumeType_;
}

Result Renamer::renameOnce(Place from, Place to, OldName oldName) {
    if (way_ == Way::OverReservation) return renameOverReservation(from, to);
    // With the no-replace flag the kernel does all the checking; the file's
    // identity tells only, after a failed call, whether the file found under
    // the new name is this one.
    const Outcome<FileId> source = fs_.identify(from.dir, from.name);
    if (way_ == Way::NoReplaceFlag || way_ == Way::Unknown) {
        const Result flag = renameNoReplace(from, to, source.ok() ? &source.value() : nullptr);
        if (way_ == Way::NoReplaceFlag) return flag;
        if (flag.ok()) way_ = Way::NoReplaceFlag;
        if (flag.error() != EINVAL && flag.error() != ENOSYS) return flag;
        if (const Result room = roomForLongerNames(); !room.ok()) return room;
    }
    if (!source.ok()) return source.result();
    if (way_ == Way::HardLink) return renameByLink(from, to, source.value());
    if (way_ == Way::ServerLink) {
        const Result linked = renameByLink(from, to, source.value());
        serverLinked_ = serverLinked_ || linked.ok();
        // A server whose volume has no hard links (a FAT or exFAT disk it
        // shares) leaves the free names.
        if (serverLinked_ || !MeansNoHardLinks(linked.error())) return linked;
        return renameToFreeName(from, to, source.value(), oldName);
    }
    if (way_ == Way::FreeName) return renameToFreeName(from, to, source.value(), oldName);

    // The file system refuses the no-replace flag, or cannot store the new
    // name. A hard link takes the new name only where it is free, and does so
    // atomically.
    const Result linked = renameByLink(from, to, source.value());
    if (linked.ok()) way_ = Way::HardLink;
    if (!MeansNoHardLinks(linked.error())) return linked;

    // Neither (FAT and exFAT through FUSE).
    return renameToFreeName(from, to, source.value(), oldName);
}

Result Renamer::renameNoReplace(Place from, Place to, const FileId* source) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const Result result = fs_.renameNoReplace(from.dir, from.name, to.dir, to.name);
        if (result.ok()) return result;
        // A rename that never replaces was carried out when the old name is
        // gone and the new one taken, whatever the call answered (a volume
        // that fails or a FUSE daemon may answer an error for work done).
        // Two answers are the kernel's own look at the names, and a file
        // found missing after them is not one this call moved: EEXIST (the
        // new name was taken, nothing was done) and ENOENT (the old name was
        // missing already).
        const bool looked = result.error() == EEXIST || result.error() == ENOENT;
        if (!looked && IsMissing(fs_.identify(from.dir, from.name))) {
            const Outcome<FileId> there = fs_.identify(to.dir, to.name);
            if (source != nullptr ? Is(there, *source) : there.ok()) return Result();
            // Under neither name, or another file under the new one: lost,
            // unless the flag itself was refused, by a volume that has not
            // shown it has the flag, and so nothing was done (the file had
            // gone before).
            const bool refused = way_ == Way::Unknown && (result.error() == EINVAL || result.error() == ENOSYS);
            if (!refused) noteIfLost(from, to, source);
            if (lost_) return result;
        }
        // Interrupted while the old name is still there: asking again is
        // safe, as the call never replaces.
        if (result.error() != EINTR) return result;
    }
    return Result(EINTR);
}

Result Renamer::renameByLink(Place from, Place to, const FileId& source) {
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
        if (!linked.ok() && linkShows && Is(fs_.identify(to.dir, to.name), source)) linked = Result();
    }
    if (!linked.ok()) return linked;
    const Result unlinked = remove(from, source);
    if (!unlinked.ok() && !remove(to, source).ok()) {
        // Neither name could be removed (a share that stopped answering):
        // unless another file stands under the new name now, the file has
        // both, and the dialog says so.
        const Outcome<FileId> atNewName = fs_.identify(to.dir, to.name);
        if (!IsMissing(atNewName) && (!atNewName.ok() || Is(atNewName, source))) alsoNamed_ = to.name;
    }
    return unlinked;
}

Result Renamer::renameToFreeName(Place from, Place to, const FileId& source, OldName oldName) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The plain rename replaces what it finds: it only ever goes to a
        // name that was free a moment ago. A lookup that fails otherwise
        // than with ENOENT does not tell that the name is free. Asking the
        // volume itself costs nothing more for a name that is missing, the
        // usual case (the temporary name of a change of letter case too):
        // what it adds is a fresh look at the entry a lookup found.
        const Outcome<FileId> taken = fs_.identifyAfresh(to.dir, to.name);
        if (taken.ok()) return Result(EEXIST);
        if (!IsMissing(taken)) return taken.result();
        if (const Result storable = canStore(to); !storable.ok()) return storable;

        const Result result = fs_.renamePlain(from.dir, from.name, to.dir, to.name);
        // Some FUSE file systems report a rename they did not make, or make
        // one they report as failed: what counts is where the file is now.
        if (tookEffect(from, to, source, oldName)) {
            // The name could be stored and taken, so that the no-replace
            // flag and hard links are really missing here.
            way_ = Way::FreeName;
            return Result();
        }
        noteIfLost(from, to, &source);
        if (result.ok()) return Result(EIO);  // told done, but the file is not under its new name
        if (lost_) return result;
        // Interrupted before it was carried out: asked again after a new
        // lookup of the name.
        if (result.error() != EINTR) return result;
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
Result Renamer::renameOverReservation(Place from, Place to) {
    const Outcome<FileId> source = fs_.identify(from.dir, from.name);
    if (!source.ok()) return source.result();
    if (const Result reserved = fs_.makeFile(to.dir, to.name); !reserved.ok()) return reserved;
    const Result result = fs_.renamePlain(from.dir, from.name, to.dir, to.name);
    if (tookEffect(from, to, source.value(), OldName::Asked)) return Result();
    noteIfLost(from, to, &source.value());
    return result.ok() ? Result(EIO) : result;
}

// fusefat takes the old entry out of its directory before it finds that it
// cannot store the new name, and the file is lost. A name that every card
// stores (printable ASCII without the characters FAT refuses, no space or
// dot at its end, 255 bytes at most) goes straight to the rename. Any other
// name is first made as an empty directory and removed again, which tells
// whether the volume stores it and costs no file anything: another program
// that wanted that name meanwhile finds it taken, or its file inside makes
// the removal fail and the rename is not made.
Result Renamer::canStore(Place to) {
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

// Both identity checks below compare with a file known to be linked under
// a name at that moment: an inode number in use is no other file's, even on
// file systems that hand a freed number straight to the next new file.
Result Renamer::remove(Place place, const FileId& expected) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const Outcome<FileId> now = fs_.identify(place.dir, place.name);
        if (IsMissing(now)) return Result();            // gone already, by an interrupted call or another program
        if (!Is(now, expected)) return Result(EEXIST);  // not the entry meant any more
        const Result removed = fs_.unlink(place.dir, place.name);
        if (removed.error() != EINTR) return removed;
    }
    return Result(EINTR);
}

// The kernel moves the renamed inode to the new name, so the identity
// follows the file even where the file system numbers entries by spelling.
// A match only tells success: where another program removed the file and a
// newcomer took its number and the new name, the file was not this one's to
// keep, and nothing is removed or replaced on the strength of it.
bool Renamer::tookEffect(Place from, Place to, const FileId& source, OldName oldName) {
    return Is(fs_.identify(to.dir, to.name), source) &&
           (oldName == OldName::Skipped || IsMissing(fs_.identify(from.dir, from.name)));
}

void Renamer::noteIfLost(Place from, Place to, const FileId* source) {
    if (!IsMissing(fs_.identifyAfresh(from.dir, from.name))) return;
    const Outcome<FileId> there = fs_.identifyAfresh(to.dir, to.name);
    lost_ = source != nullptr ? !Is(there, *source) : IsMissing(there);
}

Result Renamer::roomForLongerNames() {
    if (!longerNames_) return Result();
    if (!room_) {
        // A volume that cannot tell its free space is not taken for full.
        const Outcome<unsigned long long> free = fs_.freeSpace(dir_);
        room_ = free.ok() && free.value() == 0 ? Result(ENOSPC) : Result();
    }
    return *room_;
}

bool Renamer::entriesWaitForFiles(int dir) {
    if (dir == dir_) return IsKernelFat(ownVolumeType());
    const Outcome<unsigned long> type = fs_.volumeType(dir);
    return type.ok() && IsKernelFat(type.value());
}

bool Renamer::flushesAsItGoes() {
    const unsigned long type = ownVolumeType();
    return IsKernelFat(type) || IsKernelExFat(type);
}

void Renamer::flushAsItGoes() {
    const auto now = std::chrono::steady_clock::now();
    if (lastFlushAsItGoes_ && now - lastFlushAsItGoes_->first < lastFlushAsItGoes_->second) return;
    // A volume that fails here fails the flush at the end too, which tells.
    // The kernel's exFAT writes the whole card on the flush of a directory,
    // the grown directory's size among it; its flush of the volume would
    // also mark the card clean, and the next rename would mark it in use
    // again, each a write that waits for the card.
    Ignore(IsKernelFat(ownVolumeType()) ? fs_.flushVolume(dir_) : fs_.flush(dir_),
           "the flush at the end tells a failure");
    const auto end = std::chrono::steady_clock::now();
    lastFlushAsItGoes_.emplace(end, end - now);
}

Result Renamer::flushDirectory(int dir) {
    // The volume's flush writes every renamed file's entry whole, then the
    // directories; the directory's own flush before it would write the new
    // entries without their files.
    if (entriesWaitForFiles(dir))
        if (const Result volume = Offered(fs_.flushVolume(dir)); !volume.ok()) return volume;
    return Offered(fs_.flush(dir));
}

Result Renamer::flush() {
    if (!moved_) return Result();
    Result flushed = flushDirectory(dir_);
    for (const auto& [dir, path] : receivers_) {
        const Outcome<UniqueFd> open = fs_.openDirectory(dir, path);
        // A directory that received a file and cannot be opened now has gone
        // with the file, or holds it out of reach: nothing left to flush.
        const Result each = open.ok() ? flushDirectory(open.value().get()) : Result();
        if (flushed.ok()) flushed = each;
    }
    if (way_ == Way::FreeName && lastMoved_) {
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

// A case-only change on a case-insensitive file system: the name is taken by
// the file itself. Renaming in place is not enough (the kernel's FAT driver
// reports success and keeps the old spelling), so the file goes through a
// free temporary name of the same directory.
//
// Each step is a rename of its own, checked as such: the new name found free
// just before, and after it the file under the new name and the old name
// gone. One lookup is spared where the directory matches names without
// regard to letter case (FAT and exFAT): the second step looks up the new
// name, which differs from the old one in letter case only, so that finding
// it free finds the old name gone as well, and the first step need not look
// that name up itself. A FUSE card answers each lookup of a missing name by
// reading through the whole directory: of the six such lookups a change of
// letter case would make (three per step, the kernel's own before each rename
// among them), this spares one. Should the old name still hold an entry, the
// second step finds its new name taken and the file goes back to the old name
// only if that is free: nothing is replaced on the strength of the skip.
Result Renamer::renameThroughTemporary(Place from, Place to) {
    const std::string directory = DirectoryPart(to.name);
    // Whether the directory folds letter case is learned, and used, where
    // names go to free names in the Renamer's own directory.
    const auto foldingMatters = [&] { return way_ == Way::FreeName && inOwnDirectory(from); };
    const OldName oldName = foldingMatters() && foldsCase_.value_or(false) ? OldName::Skipped : OldName::Asked;
    for (int number = 1; number <= kTemporaryNames; ++number) {
        const std::string temporaryName = TemporaryName(FileNamePart(from.name), number);
        const std::string temporaryPath = JoinPath(directory, temporaryName);
        const Place temporary{to.dir, temporaryPath};
        // A name that no file of the directory bears in any letter case, as
        // read for this operation, is not even tried.
        if (inOwnDirectory(temporary) && ownNames() != nullptr && ownNames()->holdsInAnyCase(temporaryName)) continue;
        const Result first = renameOnce(from, temporary, oldName);
        if (first.error() == EEXIST && !lost_) continue;  // the name is another file's
        if (!first.ok()) return first;
        renamed(from, temporary);
        if (foldingMatters() && !foldsCase_) foldsCase_ = foldsCase(temporary);
        const Result second = renameOnce(temporary, to);
        if (second.ok()) {
            renamed(temporary, to);
            return second;
        }
        if (lost_) return second;
        if (renameOnce(temporary, from).ok()) {
            renamed(temporary, from);
        } else if (fs_.identify(temporary.dir, temporary.name).ok()) {
            // Both names were taken meanwhile: the file stays where the user
            // can see it, and is told where.
            strandedAs_ = temporaryName;
        }
        return second;
    }
    return Result(EEXIST);
}

// The temporary name, which only this file bears, looked up in another
// spelling: found only where the directory folds letter case. A failed
// lookup counts as not found, which keeps every look.
bool Renamer::foldsCase(Place temporary) {
    std::string otherSpelling = temporary.name;
    std::transform(otherSpelling.begin(), otherSpelling.end(), otherSpelling.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : FoldAscii(c);  // "-rename-" has letters
    });
    return fs_.identify(temporary.dir, otherSpelling).ok();
}

bool Renamer::holdsExactly(int dir, const std::string& name) {
    if (dir == dir_ && DirectoryPart(name) == ".") {
        const NameSet* names = ownNames();
        return names == nullptr || names->holdsExactly(std::string(FileNamePart(name)));  // unsure: taken
    }
    // A directory other than the Renamer's: read once for this name.
    const Outcome<UniqueFd> open = fs_.openDirectory(dir, DirectoryPart(name));
    if (!open.ok()) return true;
    const Outcome<std::vector<DirEntry>> entries = fs_.listDirectory(open.value().get());
    if (!entries.ok()) return true;
    const std::string_view wanted = FileNamePart(name);
    return std::any_of(entries.value().begin(), entries.value().end(),
                       [wanted](const DirEntry& entry) { return entry.name == wanted; });
}

const Renamer::NameSet* Renamer::ownNames() {
    if (!names_) {
        const Outcome<std::vector<DirEntry>> entries = fs_.listDirectory(dir_);
        if (!entries.ok()) return nullptr;
        names_.emplace();
        for (const DirEntry& entry : entries.value()) names_->insert(entry.name);
    }
    return &*names_;
}

bool Renamer::inOwnDirectory(Place place) const { return place.dir == dir_ && DirectoryPart(place.name) == "."; }

void Renamer::renamed(Place from, Place to) {
    moved_ = true;
    if (flushesAsItGoes()) flushAsItGoes();
    if (way_ == Way::FreeName) lastMoved_.emplace(to.dir, to.name);  // only flushed there
    if (!inOwnDirectory(to)) receivers_.emplace(to.dir, DirectoryPart(to.name));
    if (!names_) return;
    if (inOwnDirectory(from)) names_->erase(std::string(FileNamePart(from.name)));
    if (inOwnDirectory(to)) names_->insert(std::string(FileNamePart(to.name)));
}

void Renamer::NameSet::insert(const std::string& name) {
    if (exact_.insert(name).second) folded_.insert(Folded(name));
}

void Renamer::NameSet::erase(const std::string& name) {
    if (exact_.erase(name) == 0) return;
    const auto folded = folded_.find(Folded(name));
    if (folded != folded_.end()) folded_.erase(folded);
}

bool Renamer::NameSet::holdsInAnyCase(const std::string& name) const { return folded_.contains(Folded(name)); }

}  // namespace core
