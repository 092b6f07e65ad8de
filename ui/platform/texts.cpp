/*
 * Builds the window's texts as QString, filling counts, seconds, paths and system errors into
 * fixed English patterns.
 */
#include "ui/platform/texts.h"

#include <cstring>
#include <string>

#include "ui/platform/byte_text.h"

namespace ui::texts {
namespace {

QString Grouped(std::size_t number) {
    std::string digits = std::to_string(number);
    // Works from the right, so positions still to come stay valid: 1200 gets its comma at 1, and
    // 100000 none in front.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
    return QString::fromStdString(digits);
}

}  // namespace

QString Status(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

QString Renaming(std::size_t done, std::size_t total) {
    return QStringLiteral("Renaming %1 of %2 ...").arg(Grouped(done), Grouped(total));
}

QString Reading(std::chrono::seconds taken) {
    return QStringLiteral("Reading the directory ... %1 s").arg(taken.count());
}

QString CannotBeOpened(std::string_view directory, int error) {
    // Both values go in with one call, so a "%2" within the path stays as it is.
    return QStringLiteral("Directory %1 cannot be opened: %2")
        .arg(DisplayText(directory), QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace ui::texts
