#include "core/batch_rename.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "core/path.h"

namespace core {
namespace {

// Position of the first occurrence of `word` in `name`; an empty word is
// found nowhere.
std::size_t FindFirst(std::string_view name, std::string_view word) {
    return word.empty() ? std::string_view::npos : name.find(word);
}

bool Contains(std::string_view name, std::string_view word) { return FindFirst(name, word) != std::string_view::npos; }

// What a batch knows of its new names before it starts.
struct BatchShape {
    bool everyNameRefused = false;  // the first failure stops the batch, whatever its cause
    bool oneDirectory = true;       // every new name lies in the same directory
};

// How many files that fail alike, and first, tell a cause they all share.
constexpr std::size_t kAlikeFailures = 3;

// Tells whether the cause of a failed rename is one that every remaining
// file of the batch would meet too, so that going on would only repeat the
// dialog.
class FailureJudge {
public:
    FailureJudge(FileSystem& fs, const DirectoryListing& listing, BatchShape shape)
        : fs_(fs), listing_(listing), shape_(shape) {}

    // `renamed` is how many files of the batch have been renamed so far.
    bool everyFileWouldFail(const std::string& oldName, Result failure, std::size_t renamed) {
        return shape_.everyNameRefused || sharedByNature(oldName, failure) || firstFailuresAlike(failure, renamed);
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
                return true;
            case ENOTDIR:  // the new name's directory is a file
                return shape_.oneDirectory;
            case ENOENT:  // the new name's directory is missing, or the file has gone, or all of them
                if (fs_.identify(listing_.DirFd(), oldName).ok()) return shape_.oneDirectory;
                return directoryGone();
            default:
                return false;
        }
    }

    // The first files of the batch failing with the same error, none renamed
    // before them: a header the volume cannot store, a full card that says
    // EPERM, a missing directory. A taken name is each file's own and is not
    // counted.
    bool firstFailuresAlike(Result failure, std::size_t renamed) {
        if (failure.error() == EEXIST || !firstFailuresCount_) return false;
        if (renamed > 0 || (alike_ > 0 && failure != firstFailure_)) {
            firstFailuresCount_ = false;  // the rule is out for the rest of the batch
            return false;
        }
        firstFailure_ = failure;
        return ++alike_ == kAlikeFailures;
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
    BatchShape shape_;
    bool directoryAsked_ = false;
    bool directoryGone_ = false;
    bool firstFailuresCount_ = true;  // until a file is renamed or fails otherwise
    std::size_t alike_ = 0;           // first failures alike so far
    Result firstFailure_;
};

// Renames the names of `names` that `newNameOf` gives a new name for, in
// order, then flushes the new names and re-reads the listing.
template <class NewNameOf>
RenameReport RenameEach(Services services, DirectoryListing& listing, NewNameOf newNameOf, BatchShape shape) {
    // The names as they stand now; the listing is re-read only at the end.
    const std::vector<std::string>& names = listing.Names;
    FailureJudge judge(services.fs, listing, shape);
    RenameReport report;
    Renamer renamer(services.fs, listing.DirFd());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (services.stop.stop_requested()) {
            report.stoppedBy = Result(ECANCELED);
            break;
        }
        const std::optional<std::string> newName = newNameOf(names[i]);
        if (newName) {
            const Result result = RenameListed(services, renamer, names[i], *newName);
            if (result.ok()) {
                ++report.renamed;
            } else {
                ++report.failed;
                if (judge.everyFileWouldFail(names[i], result, report.renamed)) {
                    report.stoppedBy = result;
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
    const BatchShape shape{.everyNameRefused = FileNamePart(header).starts_with('.'), .oneDirectory = true};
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
        BatchShape{.oneDirectory = replacement.find('/') == std::string::npos});
}

}  // namespace core
