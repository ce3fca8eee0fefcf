/*
 * Converts a page to and from its title, stored name and segment number. The lookups from name and
 * number go through `kPreferenceTabs`, so the array's order defines the segments.
 */
#include "ui/preferences/PreferenceTab.h"

namespace quill {

QString preferenceTabTitle(PreferenceTab tab) {
    switch (tab) {
    case PreferenceTab::main:
        return QStringLiteral("首页");
    case PreferenceTab::config:
        return QStringLiteral("配置");
    case PreferenceTab::stats:
        return QStringLiteral("活动");
    }
    // Reached only by a value outside the enum; without a `default` label, compilers can warn
    // about a page that was not handled.
    return {};
}

QString preferenceTabRawValue(PreferenceTab tab) {
    switch (tab) {
    case PreferenceTab::main:
        return QStringLiteral("main");
    case PreferenceTab::config:
        return QStringLiteral("config");
    case PreferenceTab::stats:
        return QStringLiteral("stats");
    }
    return {};
}

std::optional<PreferenceTab> preferenceTabFromRawValue(const QString& raw) {
    for (const auto tab : kPreferenceTabs) {
        // The match is exact and case-sensitive: "Main" finds nothing.
        if (preferenceTabRawValue(tab) == raw) {
            return tab;
        }
    }
    return std::nullopt;
}

std::optional<PreferenceTab> preferenceTabFromSegment(int segment) {
    // The negative check must precede the cast, which would turn -1 into a huge index.
    if (segment < 0 || segment >= static_cast<int>(kPreferenceTabs.size())) {
        return std::nullopt;
    }
    return kPreferenceTabs.at(static_cast<std::size_t>(segment));
}

int preferenceTabIndex(PreferenceTab tab) {
    for (std::size_t i = 0; i < kPreferenceTabs.size(); ++i) {
        if (kPreferenceTabs.at(i) == tab) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

} // namespace quill
