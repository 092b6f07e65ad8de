#pragma once
// How the core speaks to the user: a modal message that the caller waits for.

#include <string_view>

namespace core {

class MessageDialog {
public:
    virtual ~MessageDialog() = default;
    // Shows `text` (UTF-8) and returns once the user has closed the message.
    virtual void show(std::string_view text) = 0;
};

}  // namespace core
