#pragma once

namespace quill {

/// Whether the home page's scroll hint may show: allowed only when every probe of the scrolled
/// content allows it.
struct MainScrollHintVisibilityKey {
    static constexpr bool defaultValue = true;
    /// Tolerance of "at the top" and the room that must remain below the viewport.
    static constexpr double kTopTolerance = 1.0;
    static constexpr double kRoomBelow = 18.0;

    [[nodiscard]] static constexpr bool reduce(bool value, bool next) { return value && next; }
    /// The content's top, in the viewport's coordinates, is at most 1 pt above the viewport's top.
    [[nodiscard]] static constexpr bool atTop(double contentMinY) { return contentMinY >= -kTopTolerance; }
    /// The content's bottom lies more than 18 pt below the viewport.
    [[nodiscard]] static constexpr bool moreBelow(double contentMaxY, double viewportHeight) {
        return contentMaxY > viewportHeight + kRoomBelow;
    }
    [[nodiscard]] static constexpr bool shows(double contentMinY, double contentMaxY, double viewportHeight) {
        return reduce(reduce(defaultValue, atTop(contentMinY)), moreBelow(contentMaxY, viewportHeight));
    }
};

} // namespace quill
