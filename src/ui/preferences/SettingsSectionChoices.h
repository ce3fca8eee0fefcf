#pragma once

#include "settings/AppearanceMode.h"
#include "settings/EnglishExpressionPreferenceMode.h"
#include "settings/SpaceGestureMode.h"

#include <QString>
#include <QStringList>
#include <array>

/// The fixed lists of the settings section's menus, in their order, with their titles.
namespace quill::settings_choices {

inline constexpr std::array<AppearanceMode, 3> kAppearanceModes{AppearanceMode::system, AppearanceMode::light,
                                                                AppearanceMode::dark};
inline constexpr std::array<SpaceGestureMode, 2> kSpaceGestureModes{
    SpaceGestureMode::sentenceOnDouble, SpaceGestureMode::wordOnDoubleSentenceOnTriple};

[[nodiscard]] QString appearanceTitle(AppearanceMode mode);
/// "全拼" for full pinyin, "小鹤双拼" for Xiaohe shuangpin.
[[nodiscard]] QString inputSchemeTitle(bool shuangpin);
[[nodiscard]] QString englishPreferenceTitle(EnglishExpressionPreferenceMode mode);
/// The closed menu's title of a space gesture.
[[nodiscard]] QString spaceGestureTitle(SpaceGestureMode mode);
/// The entry in the open menu (the recommended one carries "（推荐）").
[[nodiscard]] QString spaceGestureEntry(SpaceGestureMode mode);

[[nodiscard]] QStringList appearanceEntries();
[[nodiscard]] QStringList inputSchemeEntries();
[[nodiscard]] QStringList englishPreferenceEntries();
[[nodiscard]] QStringList spaceGestureEntries();

} // namespace quill::settings_choices
