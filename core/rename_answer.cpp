#include "core/rename_answer.h"

#include <string_view>
#include <vector>

namespace core {
namespace {

constexpr std::string_view kLost = "is no longer found under its old or new name";

// Where the file of a failed rename is, where that is not under its old
// name: each a clause that follows "it".
std::vector<std::string> Whereabouts(const RenameAnswer& answer) {
    std::vector<std::string> clauses;
    if (answer.lost) clauses.emplace_back(kLost);
    if (answer.strandedAs) clauses.push_back("is now named " + *answer.strandedAs);
    if (answer.alsoNamed) clauses.push_back("is now also named " + *answer.alsoNamed);
    return clauses;
}

}  // namespace

std::string CannotBeRenamed(std::string_view oldName, const RenameAnswer& answer) {
    if (answer.lost) return std::string(oldName) + " " + std::string(kLost);
    std::string text = std::string(oldName) + " cannot be renamed";
    for (const std::string& clause : Whereabouts(answer)) text += ", it " + clause;
    return text;
}

std::string ErrorRenamingFile(const RenameAnswer& answer) {
    std::string text = "Error renaming file!";
    for (const std::string& clause : Whereabouts(answer)) text += " It " + clause;
    return text;
}

}  // namespace core
