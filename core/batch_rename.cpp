#include "core/batch_rename.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "core/path.h"

namespace core {
namespace {

// Position of the first occurrence of `word` in `name`; an empty word is
// found nowhere.
std::size_t FindFirst(std::string_view name, std::string_view word) {
    return word.empty() ? std::string_view::npos : name.find(word);
}

bool Contains(std::string_view name, std::string_view word) { return FindFirst(name, word) != std::string_view::npos; }

// Whether a replacement makes names longer, or changes only the letter case:
// on FAT a name in small letters takes more directory entries than the same
// name in capitals.
bool LongerNames(std::string_view word, std::string_view replacement) {
    if (replacement.size() != word.size()) return replacement.size() > word.size();
    return replacement != word && EqualIgnoringAsciiCase(word, replacement);
}

// What a batch knows of its new names before it starts.
struct BatchShape {
    bool everyNameRefused = false;  // the first failure stops the batch, whatever its cause
    bool oneDirectory = true;       // every new name lies in the same directory
    bool longerNames = false;       // some new name, or the way to it, is longer than the old name
    // The text that every new name carries (the header, or the replacement),
    // as a path relative to the listed directory.
    std::string sharedText;
};

// How many names a probe of the volume tries before it gives up finding a
// free one.
constexpr int kProbeNames = 100;

// Whether a failure is the file's own, whatever the others meet: its new
// name is taken, too long, or one the list would not show.
bool OwnCause(const std::string& newName, Result failure) {
    return failure.error() == EEXIST || failure.error() == ENAMETOOLONG || !IsListableName(FileNamePart(newName));
}

// Tells whether the cause of a failed rename is one that every remaining
// file of the batch would meet too, so that going on would only repeat the
// dialog. A batch stops only on a cause that is shared by its nature or
// that the volume has shown to be shared, never on a count of failures.
class FailureJudge {
public:
    FailureJudge(FileSystem& fs, const DirectoryListing& listing, Renamer& renamer, BatchShape shape)
        : fs_(fs), listing_(listing), renamer_(renamer), shape_(std::move(shape)) {}

    bool everyFileWouldFail(const std::string& oldName, const std::string& newName, Result failure) {
        if (shape_.everyNameRefused) return true;
        if (OwnCause(newName, failure)) return false;
        return sharedByNature(oldName, failure) || refusedByVolume(failure);
    }

private:
    bool sharedByNature(const std::string& oldName, Result failure) {
        switch (failure.error()) {
            case EROFS:   // a read-only volume or a write-protected card
            case EACCES:  // a directory that cannot be written
            case ENOSPC:  // a full volume
            case EDQUOT:
            case EIO:  // a card pulled out, a volume that fails
            case ENODEV:
            case ENOTCONN:      // a FUSE volume whose daemon has gone
            case ECONNABORTED:  // an exFAT card pulled out, through FUSE
            case EBADF:         // a listing that was never read
            case EHOSTDOWN:     // a share whose server, or the way to it, has gone
            case EHOSTUNREACH:
            case ENETDOWN:
            case ENETUNREACH:
            case ECONNRESET:
            case ECONNREFUSED:
            case ETIMEDOUT:
            case ESTALE:
                return true;
            case EAGAIN:  // the kernel's SMB or NFS client, when its server has not answered in time
                return renamer_.onNetworkShare();
            case ENOTDIR:  // the new name's directory is a file
            case EXDEV:    // the new name's directory is on another volume
                return shape_.oneDirectory;
            case ENOENT:  // the new name's directory is missing, or the file has gone, or all of them
                if (fs_.identify(listing_.DirFd(), oldName).ok()) return shape_.oneDirectory;
                return directoryGone();
            default:
                return false;
        }
    }

    // EPERM and EINVAL may be the file's own (an immutable file) or every
    // file's (a header a card cannot store, a full FAT card that says
    // EPERM): the volume is asked once whether it stores a short name that
    // carries the batch's text, made as an empty directory and removed
    // again. Only when it does not is the cause shared. New names in
    // directories of their own are each their own case.
    bool refusedByVolume(Result failure) {
        if (failure.error() != EPERM && failure.error() != EINVAL) return false;
        if (probeStored_ || !shape_.oneDirectory) return false;
        for (int number = 1; number <= kProbeNames; ++number) {
            const std::string probe = shape_.sharedText + "~" + std::to_string(number);
            const Result made = fs_.makeDirectory(listing_.DirFd(), probe);
            if (made.error() == EEXIST) continue;  // another entry's name
            if (!made.ok() && made.error() != EINTR) return true;
            // Made, or maybe made by the call a signal interrupted.
            Ignore(fs_.removeDirectory(listing_.DirFd(), probe), "an empty directory left behind harms no file");
            if (made.ok()) {
                probeStored_ = true;
                return false;
            }
        }
        return false;
    }

    // Whether the listed directory itself has been removed; asked once, as a
    // batch may meet many files that have gone one by one.
    bool directoryGone() {
        if (!directoryAsked_) {
            directoryAsked_ = true;
            directoryGone_ = fs_.listDirectory(listing_.DirFd()).result().error() == ENOENT;
        }
        return directoryGone_;
    }

    FileSystem& fs_;
    const DirectoryListing& listing_;
    Renamer& renamer_;
    BatchShape shape_;
    bool directoryAsked_ = false;
    bool directoryGone_ = false;
    bool probeStored_ = false;  // the volume stored the probe: EPERM and EINVAL are each file's own
};

// Renames the names of `names` that `newNameOf` gives a new name for, in
// order, then flushes the new names and re-reads the listing.
template <class NewNameOf>
RenameReport RenameEach(Services services, DirectoryListing& listing, NewNameOf newNameOf, BatchShape shape) {
    // The names as they stand now; the listing is re-read only at the end.
    const std::vector<std::string>& names = listing.Names;
    Renamer renamer(services.fs, listing.DirFd());
    if (shape.longerNames) renamer.expectLongerNames();
    FailureJudge judge(services.fs, listing, renamer, shape);
    RenameReport report;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (services.stop.stop_requested()) {
            report.stoppedBy = Result(ECANCELED);
            break;
        }
        const std::optional<std::string> newName = newNameOf(names[i]);
        if (newName) {
            const RenameAnswer answer = RenameListed(services, renamer, names[i], *newName);
            if (answer.result.ok()) {
                ++report.renamed;
            } else {
                ++report.failed;
                // A volume that loses files would lose the next one too.
                if (answer.lost || judge.everyFileWouldFail(names[i], *newName, answer.result)) {
                    report.stoppedBy = answer.result;
                    break;
                }
            }
        }
        if (services.progress != nullptr) services.progress->advanced(i + 1, names.size());
    }
    report.flushed = FlushRenames(services, renamer);
    report.reread = RefreshList(services.fs, listing);
    return report;
}

}  // namespace

RenameReport PrefixAll(Services services, DirectoryListing& listing, const std::string& header) {
    // A header whose file-name part starts with "." would hide every file.
    // Every new name lies in the header's directory.
    const BatchShape shape{.everyNameRefused = FileNamePart(header).starts_with('.'),
                           .oneDirectory = true,
                           .longerNames = !header.empty(),
                           .sharedText = header};
    return RenameEach(
        services, listing, [&header](const std::string& name) { return std::optional(header + name); }, shape);
}

std::string ReplaceFirst(std::string_view name, std::string_view word, std::string_view replacement) {
    const std::size_t pos = FindFirst(name, word);
    if (pos == std::string_view::npos) return std::string(name);
    std::string result;
    result.reserve(name.size() - word.size() + replacement.size());
    result.append(name.substr(0, pos)).append(replacement).append(name.substr(pos + word.size()));
    return result;
}

bool FindWordMissing(const DirectoryListing& listing, std::string_view word) {
    return std::any_of(listing.Names.begin(), listing.Names.end(),
                       [word](const std::string& name) { return !Contains(name, word); });
}

RenameReport ReplaceFirstInAll(Services services, DirectoryListing& listing, const std::string& word,
                               const std::string& replacement) {
    return RenameEach(
        services, listing,
        [&](const std::string& name) -> std::optional<std::string> {
            if (!Contains(name, word)) return std::nullopt;  // passed over silently
            return ReplaceFirst(name, word, replacement);
        },
        // A replacement with "/" puts each name in a directory made of its
        // own text before the word.
        BatchShape{.oneDirectory = replacement.find('/') == std::string::npos,
                   .longerNames = LongerNames(word, replacement),
                   .sharedText = replacement});
}

}  // namespace core
