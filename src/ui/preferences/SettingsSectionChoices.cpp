/*
 * Turns setting values into the Chinese text that the settings menus show. The title functions
 * name a single value, while the entries functions build a whole menu by walking the modes in
 * their list order. The view gets back just the index of the chosen entry and looks it up in the
 * same order, so an entry's position is what identifies its value.
 */
#include "ui/preferences/SettingsSectionChoices.h"

namespace quill::settings_choices {

QString appearanceTitle(AppearanceMode mode) {
    switch (mode) {
    case AppearanceMode::system:
        return QStringLiteral("跟随系统");
    case AppearanceMode::light:
        return QStringLiteral("浅色");
    case AppearanceMode::dark:
        return QStringLiteral("深色");
    }
    // A value that matches no case falls through to here and gives an empty QString.
    return {};
}

QString inputSchemeTitle(bool shuangpin) {
    return shuangpin ? QStringLiteral("小鹤双拼") : QStringLiteral("全拼");
}

QString englishPreferenceTitle(EnglishExpressionPreferenceMode mode) {
    switch (mode) {
    case EnglishExpressionPreferenceMode::automatic:
        return QStringLiteral("自动");
    case EnglishExpressionPreferenceMode::formalWriting:
        return QStringLiteral("正式书面");
    case EnglishExpressionPreferenceMode::casualConversation:
        return QStringLiteral("日常口语");
    case EnglishExpressionPreferenceMode::custom:
        return QStringLiteral("自定义");
    }
    return {};
}

QString spaceGestureTitle(SpaceGestureMode mode) {
    switch (mode) {
    case SpaceGestureMode::sentenceOnDouble:
        return QStringLiteral("双击翻译整句");
    case SpaceGestureMode::wordOnDoubleSentenceOnTriple:
        return QStringLiteral("双击单词，三击整句");
    }
    return {};
}

QString spaceGestureEntry(SpaceGestureMode mode) {
    const QString title = spaceGestureTitle(mode);
    return mode == SpaceGestureMode::sentenceOnDouble ? title + QStringLiteral("（推荐）") : title;
}

QStringList appearanceEntries() {
    QStringList entries;
    for (const auto mode : kAppearanceModes) {
        entries.append(appearanceTitle(mode));
    }
    return entries;
}

QStringList inputSchemeEntries() {
    // The order is part of the contract with the view, which reads index 1 as shuangpin and any
    // other index as full pinyin.
    return {inputSchemeTitle(false), inputSchemeTitle(true)};
}

QStringList englishPreferenceEntries() {
    QStringList entries;
    for (const auto mode : availableEnglishExpressionPreferenceModes()) {
        entries.append(englishPreferenceTitle(mode));
    }
    return entries;
}

QStringList spaceGestureEntries() {
    QStringList entries;
    for (const auto mode : kSpaceGestureModes) {
        entries.append(spaceGestureEntry(mode));
    }
    return entries;
}

} // namespace quill::settings_choices
