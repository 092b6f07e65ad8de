#include "ui/platform/font_configuration.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace ui {

std::future<void> ReadFontConfigurationAhead() {
    try {
        // A configuration that cannot be read is Qt's to meet, when it reads
        // it for itself.
        return std::async(std::launch::async, [] { static_cast<void>(FcInit()); });
    } catch (const std::system_error&) {
        return {};
    }
}

}  // namespace ui
