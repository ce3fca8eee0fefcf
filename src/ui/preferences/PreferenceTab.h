#pragma once

#include <QString>
#include <array>
#include <optional>

namespace quill {

/// The three pages of the preferences window, in the order of the tab bar and the page frame.
enum class PreferenceTab {
    main,
    config,
    stats,
};

inline constexpr std::array<PreferenceTab, 3> kPreferenceTabs{PreferenceTab::main, PreferenceTab::config,
                                                              PreferenceTab::stats};

/// The tab bar's title of a page.
[[nodiscard]] QString preferenceTabTitle(PreferenceTab tab);
/// The stored name of a page: "main", "config", "stats".
[[nodiscard]] QString preferenceTabRawValue(PreferenceTab tab);
[[nodiscard]] std::optional<PreferenceTab> preferenceTabFromRawValue(const QString& raw);
/// The page of a tab-bar segment; nothing outside 0 … 2.
[[nodiscard]] std::optional<PreferenceTab> preferenceTabFromSegment(int segment);
/// The segment (and page index) of a page.
[[nodiscard]] int preferenceTabIndex(PreferenceTab tab);

} // namespace quill
