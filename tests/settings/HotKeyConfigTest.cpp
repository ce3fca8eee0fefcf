#include "settings/HotKeyConfig.h"

#include "settings/QtPrinters.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <unordered_set>

namespace quill {
namespace {

using Modifiers = HotKeyConfig::Modifiers;

QJsonObject object(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

TEST(HotKeyConfig, DecodesEachStoredShape) {
    struct Row {
        const char* json;
        std::optional<HotKeyConfig> expected;
    };
    const Row rows[] = {
        {R"({"kind":"keyChord","keyCode":2,"modifiers":2})",
         HotKeyConfig::keyChord(2, Modifiers{ModifierKey::option})},
        {R"({"keyCode":2,"modifiers":2})", HotKeyConfig::keyChord(2, Modifiers(2))},
        {R"({"kind":"keyChord","keyCode":40,"modifiers":1048576})",
         HotKeyConfig::keyChord(40, Modifiers(1 << 20))},
        {R"({"kind":"doubleModifier","modifier":"shift","keyCode":3})",
         HotKeyConfig::doubleModifier(ModifierKey::shift)},
        {R"({"kind":"doubleModifier"})", std::nullopt},
        {R"({"kind":"doubleModifier","modifier":"fn"})", std::nullopt},
        {R"({"kind":"tripleTap","keyCode":2,"modifiers":2})", std::nullopt},
        {R"({"kind":"keyChord","keyCode":2})", std::nullopt},
        {R"({"kind":"keyChord","keyCode":65536,"modifiers":0})", std::nullopt},
        {R"({"kind":"keyChord","keyCode":-1,"modifiers":0})", std::nullopt},
        {R"({"kind":"keyChord","keyCode":"2","modifiers":0})", std::nullopt},
        {R"({"kind":"keyChord","keyCode":2.5,"modifiers":0})", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(HotKeyConfig::fromJson(object(row.json)), row.expected) << row.json;
    }
}

TEST(HotKeyConfig, EncodesExactlyTheKeysOfItsCase) {
    const auto chord = HotKeyConfig::keyChord(2, Modifiers{ModifierKey::option}).toJson();
    EXPECT_EQ(chord, object(R"({"kind":"keyChord","keyCode":2,"modifiers":2})"));
    const auto tap = HotKeyConfig().toJson();
    EXPECT_EQ(tap, object(R"({"kind":"doubleModifier","modifier":"command"})"));
    EXPECT_EQ(HotKeyConfig::fromJson(chord), HotKeyConfig::keyChord(2, Modifiers(2)));
}

TEST(HotKeyConfig, LabelsAndFallbackPrompts) {
    struct Row {
        HotKeyConfig config;
        const char* label;
        const char* prompt;
    };
    const Row rows[] = {
        {HotKeyConfig::keyChord(40,
                                Modifiers{ModifierKey::control, ModifierKey::option, ModifierKey::command}),
         "Ctrl+Alt+Super+K", "无法直接读取这段文字，请选中后按 Ctrl+Alt+Super+K"},
        {HotKeyConfig::keyChord(2, Modifiers(15)), "Ctrl+Alt+Shift+Super+D",
         "无法直接读取这段文字，请选中后按 Ctrl+Alt+Shift+Super+D"},
        {HotKeyConfig::keyChord(122, Modifiers()), "F1", "无法直接读取这段文字，请选中后按 F1"},
        {HotKeyConfig::keyChord(49, Modifiers()), "Key(49)", nullptr},
        {HotKeyConfig::keyChord(65535, Modifiers()), "Key(65535)", nullptr},
        {HotKeyConfig::keyChord(42, Modifiers(1 << 10)), "\\", nullptr}, // unknown bits add no symbol
        {HotKeyConfig::keyChord(50, Modifiers{ModifierKey::shift}), "Shift+`", nullptr},
        {HotKeyConfig::doubleModifier(ModifierKey::command), "Ctrl Ctrl",
         "无法直接读取这段文字，请选中后双击 Ctrl"},
        {HotKeyConfig::doubleModifier(ModifierKey::shift), "Shift Shift",
         "无法直接读取这段文字，请选中后双击 Shift"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.config.displayName(), QString::fromUtf8(row.label));
        if (row.prompt) {
            EXPECT_EQ(row.config.selectionFallbackPrompt(), QString::fromUtf8(row.prompt));
        }
    }
}

TEST(HotKeyConfig, KeyNameTableCoversExactly103Codes) {
    int named = 0;
    for (int code = 0; code <= 127; ++code) {
        const auto name = HotKeyConfig::keyName(static_cast<keys::KeyCode>(code));
        if (name != QStringLiteral("Key(%1)").arg(code)) {
            ++named;
        }
    }
    EXPECT_EQ(named, 103);
    EXPECT_EQ(HotKeyConfig::keyName(58), QStringLiteral("Alt"));
    EXPECT_EQ(HotKeyConfig::keyName(61), QStringLiteral("Alt"));
    EXPECT_EQ(HotKeyConfig::keyName(90), QStringLiteral("F20"));
}

TEST(HotKeyConfig, EqualityAndHashFollowCaseAndPayload) {
    const auto chordA = HotKeyConfig::keyChord(2, Modifiers(2));
    const auto chordB = HotKeyConfig::keyChord(2, Modifiers(10));
    const auto tap = HotKeyConfig::doubleModifier(ModifierKey::option);
    EXPECT_NE(chordA, chordB);
    EXPECT_NE(chordA, tap);
    EXPECT_EQ(chordA, HotKeyConfig::keyChord(2, Modifiers{ModifierKey::option}));
    const std::unordered_set<HotKeyConfig> set{chordA, chordB, tap, HotKeyConfig::keyChord(2, Modifiers(2))};
    EXPECT_EQ(set.size(), 3U);
}

TEST(HotKeyConfig, ModifierSetAlgebraKeepsUnknownBits) {
    Modifiers m{ModifierKey::command, ModifierKey::shift};
    EXPECT_EQ(m.rawValue, 9);
    m.insert(Modifiers(64));
    EXPECT_TRUE(m.contains(ModifierKey::shift));
    EXPECT_FALSE(m.contains(ModifierKey::option));
    m.remove(Modifiers{ModifierKey::shift});
    EXPECT_EQ(m.rawValue, 65);
    EXPECT_TRUE(Modifiers{ModifierKey::command}.isSubset(m));
    EXPECT_EQ((m ^ Modifiers(1)).rawValue, 64);
    EXPECT_TRUE((m & Modifiers(2)).isEmpty());
}

} // namespace
} // namespace quill
