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
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/path.h"

namespace core {
namespace {

// How many temporary names a change of letter case tries (a short one has
// two digits).
constexpr int kTemporaryNames = 99;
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

std::string Folded(std::string_view name) {
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldAscii);
    return folded;
}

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

// Takes what a step of the rename noted about where the file is into the
// rename's answer, and gives the step's result.
Result Noted(RenameAnswer& answer, RenameAnswer step) {
    answer.lost = answer.lost || step.lost;
    if (step.alsoNamed) answer.alsoNamed = std::move(step.alsoNamed);
    return step.result;
}

}  // namespace

RenameAnswer Renamer::rename(int fromDir, const std::string& from, int toDir, const std::string& to) {
    RenameAnswer answer;
    const Place source{fromDir, from};
    const Place target{toDir, to};
    chooseWays();
    // Where the new name is looked up first a change of letter case would
    // only find it taken.
    if (way().looksUpNewName() && changesCaseOnly(source, target)) {
        answer.result = renameThroughTemporary(source, target, answer);
        return answer;
    }
    answer.result = renameOnce(source, target, answer);
    if (answer.result.ok()) renamed(source, target);
    if (answer.result.error() != EEXIST) return answer;

    // The new name exists. It may be the file itself: the same entry (a
    // rename onto its own name, which changes nothing), or the same entry
    // spelled in another letter case on a case-insensitive file system.
    if (FileNamePart(from) == FileNamePart(to) && InSameDirectory(fs_, fromDir, from, toDir, to)) return {};
    if (changesCaseOnly(source, target) || takenBySpelling(source, target))
        answer.result = renameThroughTemporary(source, target, answer);
    return answer;
}

bool Renamer::takenBySpelling(Place from, Place to) {
    if (FileNamePart(from.name) == FileNamePart(to.name) || !InSameDirectory(fs_, from.dir, from.name, to.dir, to.name))
        return false;
    const Outcome<FileId> there = fs_.identify(to.dir, to.name);
    if (IsMissing(there)) return true;
    const Outcome<FileId> source = fs_.identify(from.dir, from.name);
    return source.ok() && IsFile(there, source.value()) && !holdsExactly(to.dir, to.name);
}

bool Renamer::changesCaseOnly(Place from, Place to) {
    const std::string_view oldName = FileNamePart(from.name);
    const std::string_view newName = FileNamePart(to.name);
    return oldName != newName && EqualIgnoringAsciiCase(oldName, newName) &&
           InSameDirectory(fs_, from.dir, from.name, to.dir, to.name) && !holdsExactly(to.dir, to.name);
}

// The one place where the way is chosen. The volume's type tells it on a
// share: the cifs client checks the no-replace flag against its own lookup
// of the new name only, and sends the server a rename that replaces (a file
// that another program made there since is replaced), while the server
// makes a hard link only where the name is free; GNOME's view of a share
// (gvfsd-fuse) answers the no-replace rename, but its client looks the new
// name up before it asks the server to rename, and replaces what another
// program made there meanwhile. Elsewhere the first rename learns it: the
// flag, else (the file system refuses the flag, or cannot store the new
// name) a hard link, which takes the new name only where it is free and
// does so atomically, else (FAT and exFAT through FUSE) a free name. An SMB
// server whose volume has no hard links (a FAT or exFAT disk it shares)
// leaves the free names.
void Renamer::chooseWays() {
    if (!ways_.empty()) return;
    const unsigned long type = ownVolumeType();
    flushes_.emplace(fs_, dir_, type);
    if (IsSmbShare(type)) {
        ways_.push_back(std::make_unique<ServerLink>(fs_));
        ways_.push_back(std::make_unique<FreeName>(fs_));
        return;
    }
    if (IsFuseVolume(type)) {
        const Outcome<std::string> mount = fs_.mountType(dir_);
        if (mount.ok() && mount.value() == "fuse.gvfsd-fuse") {
            ways_.push_back(std::make_unique<OverReservation>(fs_));
            return;
        }
    }
    ways_.push_back(std::make_unique<NoReplaceFlag>(fs_, room_));
    ways_.push_back(std::make_unique<HardLink>(fs_));
    ways_.push_back(std::make_unique<FreeName>(fs_));
}

unsigned long Renamer::ownVolumeType() {
    if (!ownVolumeType_) {
        const Outcome<unsigned long> type = fs_.volumeType(dir_);
        ownVolumeType_ = type.ok() ? type.value() : 0;
    }
    return *ownVolumeType_;
}

Result Renamer::renameOnce(Place from, Place to, RenameAnswer& answer, OldName oldName) {
    const Outcome<FileId> source = fs_.identify(from.dir, from.name);
    for (auto way = ways_.begin();; ++way) {
        const Result result = Noted(answer, (*way)->rename(from, to, source, oldName));
        if (result.ok()) {
            if (ways_.size() > 1) {  // kept for the rest of the operation
                std::unique_ptr<RenameWay> kept = std::move(*way);
                ways_.clear();
                ways_.push_back(std::move(kept));
            }
            return result;
        }
        // A way the volume refuses gives the next its turn; any other
        // failure is the file's, told as it is.
        if (std::next(way) == ways_.end() || !(*way)->refused(result)) return result;
        if (const Result next = (*way)->afterRefusal(); !next.ok()) return next;
    }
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
Result Renamer::renameThroughTemporary(Place from, Place to, RenameAnswer& answer) {
    const std::string directory = DirectoryPart(to.name);
    // Whether the directory folds letter case is learned, and used, where
    // names go to free names in the Renamer's own directory.
    const auto foldingMatters = [&] { return way().toFreeNames() && IsEntryOf(dir_, from); };
    const OldName oldName = foldingMatters() && foldsCase_.value_or(false) ? OldName::Skipped : OldName::Asked;
    for (int number = 1; number <= kTemporaryNames; ++number) {
        const std::string temporaryName = TemporaryName(FileNamePart(from.name), number);
        const std::string temporaryPath = JoinPath(directory, temporaryName);
        const Place temporary{to.dir, temporaryPath};
        // A name that no file of the directory bears in any letter case, as
        // read for this operation, is not even tried.
        if (IsEntryOf(dir_, temporary) && ownNames() != nullptr && ownNames()->holdsInAnyCase(temporaryName)) continue;
        const Result first = renameOnce(from, temporary, answer, oldName);
        if (first.error() == EEXIST && !answer.lost) continue;  // the name is another file's
        if (!first.ok()) return first;
        renamed(from, temporary);
        if (foldingMatters() && !foldsCase_) foldsCase_ = foldsCase(temporary);
        const Result second = renameOnce(temporary, to, answer);
        if (second.ok()) {
            renamed(temporary, to);
            return second;
        }
        if (answer.lost) return second;
        if (renameOnce(temporary, from, answer).ok()) {
            renamed(temporary, from);
        } else if (fs_.identify(temporary.dir, temporary.name).ok()) {
            // Both names were taken meanwhile: the file stays where the user
            // can see it, and is told where.
            answer.strandedAs = temporaryName;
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
    if (IsEntryOf(dir_, Place{dir, name})) {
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

void Renamer::renamed(Place from, Place to) {
    flushes_->moved(to, way().toFreeNames());  // the last file moved is flushed only there
    if (!names_) return;
    if (IsEntryOf(dir_, from)) names_->erase(std::string(FileNamePart(from.name)));
    if (IsEntryOf(dir_, to)) names_->insert(std::string(FileNamePart(to.name)));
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
