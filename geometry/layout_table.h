#pragma once
// The positions and sizes that every activation of the main window gives its
// controls, as design values for a screen DesignHeight pixels high.

#include <optional>
#include <string_view>
#include <vector>

namespace geometry {

// One control and the properties activation sets on it; an empty property is
// left as it is (labels size themselves to their caption, entry fields keep
// their height, ...). Left and Top are relative to the control's parent.
struct LayoutRow {
    std::string_view control;  // the control's name
    std::optional<int> height;
    std::optional<int> width;
    std::optional<int> left;
    std::optional<int> top;

    friend bool operator==(const LayoutRow&, const LayoutRow&) = default;
};

// The design values, in the order in which activation applies them, with every
// given property scaled to a screen screenHeight pixels high (the design
// values themselves at DesignHeight).
std::vector<LayoutRow> ComputeLayout(int screenHeight);

}  // namespace geometry
