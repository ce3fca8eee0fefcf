#include "settings/AppSettings.h"

#include "settings/InlineFeedbackCustomization.h"
#include "settings/QtPrinters.h"

#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace quill {

void PrintTo(const AppSettings& s, std::ostream* os) {
    *os << s.encode().toStdString();
}

namespace {

// The smallest record that decodes: the seven required keys.
QJsonObject minimalRecord() {
    return QJsonDocument::fromJson(R"({"enabled":true,"shuangpin":false,"baseURL":"https://example.com/v1",
        "modelName":"m","historyRetention":300,"debugMode":false,"inputLengthLimit":1000})")
        .object();
}

TEST(AppSettings, DecodeTable) {
    struct Row {
        const char* name;
        std::function<void(QJsonObject&)> edit;
        std::function<void(const AppSettings&)> check; // empty: the record is rejected
    };
    const auto set = [](const char* key, QJsonValue v) {
        return [key, v](QJsonObject& o) { o.insert(QLatin1String(key), v); };
    };
    const auto drop = [](const char* key) { return [key](QJsonObject& o) { o.remove(QLatin1String(key)); }; };
    const Row rows[] = {
        {"fallbacks of every optional key", [](QJsonObject&) {},
         [](const AppSettings& s) {
             EXPECT_FALSE(s.proofreadAfterTranslation);
             EXPECT_EQ(s.provider, LLMProvider::openai);
             EXPECT_FALSE(s.realtimeEnabled);
             EXPECT_FALSE(s.doubleSpaceAnyInputSource);
             EXPECT_EQ(s.spaceGestureMode, SpaceGestureMode::sentenceOnDouble);
             EXPECT_EQ(s.inlineLoadingStyle, InlineLoadingStyle::dots);
             EXPECT_FALSE(s.customInlineFeedbackEnabled);
             EXPECT_EQ(s.customInlineLoadingText, QString());
             EXPECT_EQ(s.realtimeFeedbackMode, RealtimeFeedbackMode::inline_);
             EXPECT_EQ(s.hotkey, HotKeyConfig::doubleModifier(ModifierKey::command));
             EXPECT_EQ(s.appearanceMode, AppearanceMode::system);
             EXPECT_TRUE(s.showInDock);
             EXPECT_EQ(s.englishExpressionPreferenceMode, EnglishExpressionPreferenceMode::automatic);
             EXPECT_EQ(s.baseURL, QStringLiteral("https://example.com/v1"));
         }},
        {"null counts as absent", set("showInDock", QJsonValue::Null),
         [](const AppSettings& s) { EXPECT_TRUE(s.showInDock); }},
        {"legacy processingMode proofread", set("processingMode", "proofread"),
         [](const AppSettings& s) { EXPECT_TRUE(s.proofreadAfterTranslation); }},
        {"legacy processingMode translate", set("processingMode", "translate"),
         [](const AppSettings& s) { EXPECT_FALSE(s.proofreadAfterTranslation); }},
        {"stored flag wins over legacy mode",
         [](QJsonObject& o) {
             o.insert(QStringLiteral("processingMode"), QStringLiteral("proofread"));
             o.insert(QStringLiteral("proofreadAfterTranslation"), false);
         },
         [](const AppSettings& s) { EXPECT_FALSE(s.proofreadAfterTranslation); }},
        {"unknown legacy mode", set("processingMode", "polish"), {}},
        {"provider from Google's domain", set("baseURL", "https://generativelanguage.googleapis.com/v1beta"),
         [](const AppSettings& s) { EXPECT_EQ(s.provider, LLMProvider::gemini); }},
        {"provider rule is case-sensitive", set("baseURL", "https://generativelanguage.GOOGLEAPIS.com"),
         [](const AppSettings& s) { EXPECT_EQ(s.provider, LLMProvider::openai); }},
        {"stored provider wins",
         [](QJsonObject& o) {
             o.insert(QStringLiteral("baseURL"), QStringLiteral("https://x.googleapis.com"));
             o.insert(QStringLiteral("provider"), QStringLiteral("anthropic"));
         },
         [](const AppSettings& s) { EXPECT_EQ(s.provider, LLMProvider::anthropic); }},
        {"kaomoji style switches custom feedback on", set("inlineLoadingStyle", "randomKaomoji"),
         [](const AppSettings& s) {
             EXPECT_EQ(s.inlineLoadingStyle, InlineLoadingStyle::randomKaomoji);
             EXPECT_TRUE(s.customInlineFeedbackEnabled);
         }},
        {"custom texts sanitised", set("customInlineLoadingText", "a\tbcdefghijkl"),
         [](const AppSettings& s) { EXPECT_EQ(s.customInlineLoadingText, QStringLiteral("abcdefghij")); }},
        {"custom preference cut to 500", set("customEnglishExpressionPreference", QString(600, u'x')),
         [](const AppSettings& s) { EXPECT_EQ(s.customEnglishExpressionPreference, QString(500, u'x')); }},
        {"custom mode survives decoding", set("englishExpressionPreferenceMode", "custom"),
         [](const AppSettings& s) {
             EXPECT_EQ(s.englishExpressionPreferenceMode, EnglishExpressionPreferenceMode::custom);
         }},
        {"raw text of a two-word mode", set("englishExpressionPreferenceMode", "casual_conversation"),
         [](const AppSettings& s) {
             EXPECT_EQ(s.englishExpressionPreferenceMode,
                       EnglishExpressionPreferenceMode::casualConversation);
         }},
        {"missing historyRetention", drop("historyRetention"), {}},
        {"missing inputLengthLimit", drop("inputLengthLimit"), {}},
        {"null required key", set("enabled", QJsonValue::Null), {}},
        {"required key of another type", set("debugMode", 1), {}},
        {"fractional integer", set("historyRetention", 1.5), {}},
        {"unknown gesture mode", set("spaceGestureMode", "quadruple"), {}},
        {"optional Boolean of another type", set("showInDock", "yes"), {}},
        {"enumeration of another type", set("appearanceMode", 1), {}},
        {"undecodable hot key",
         set("hotkey", QJsonObject{{QStringLiteral("kind"), QStringLiteral("doubleModifier")}}),
         {}},
        {"hot key of another type", set("hotkey", "⌘⌘"), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto object = minimalRecord();
        row.edit(object);
        const auto decoded = AppSettings::fromJson(object);
        if (row.check) {
            ASSERT_TRUE(decoded.ok()) << decoded.error().toStdString();
            row.check(decoded.value());
        } else {
            EXPECT_FALSE(decoded.ok());
        }
    }
}

TEST(AppSettings, OneBadFieldCostsOnlyThatFieldAndIsKeptOnWrite) {
    struct Row {
        const char* key;
        QJsonValue stored;
    };
    const Row rows[] = {
        {"provider", QStringLiteral("claude")}, // a case added by a newer version
        {"historyRetention", QStringLiteral("300")},
        {"showInDock", QStringLiteral("yes")},
        {"hotkey", QJsonObject{{QStringLiteral("kind"), QStringLiteral("tripleTap")}}},
        {"enabled", QJsonValue::Null},
        {"futureOption", 7}, // a key this build does not know
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        auto object = minimalRecord();
        object.insert(QStringLiteral("modelName"), QStringLiteral("kept-model"));
        object.insert(QLatin1String(row.key), row.stored);
        const auto decoded = AppSettings::decodeFields(object);
        EXPECT_EQ(decoded.settings.modelName, QStringLiteral("kept-model"));
        const bool known = AppSettings().toJson().contains(QLatin1String(row.key));
        EXPECT_EQ(decoded.problems.contains(QLatin1String(row.key)), known);
        EXPECT_FALSE(AppSettings::fromJson(object).ok() && known);

        // Written back as stored while the field still holds the value used in its place...
        const auto written = QJsonDocument::fromJson(decoded.settings.encode()).object();
        EXPECT_EQ(written.value(QLatin1String(row.key)), row.stored);
        EXPECT_EQ(written.value(QStringLiteral("modelName")), QStringLiteral("kept-model"));
        // ...and replaced once the user sets it.
        if (known && std::string_view(row.key) == "showInDock") {
            auto changed = decoded.settings;
            changed.showInDock = false;
            const auto rewritten = QJsonDocument::fromJson(changed.encode()).object();
            EXPECT_EQ(rewritten.value(QStringLiteral("showInDock")), QJsonValue(false));
        }
    }
}

TEST(AppSettings, DefaultsRoundTripThroughTheStoredForm) {
    const auto& defaults = AppSettings::defaults();
    EXPECT_EQ(defaults.baseURL, service::officialBaseURL());
    EXPECT_EQ(defaults.modelName, QStringLiteral("deepseek-flash"));
    EXPECT_TRUE(defaults.proofreadAfterTranslation);
    EXPECT_EQ(defaults.toJson().size(), 22);
    EXPECT_FALSE(defaults.toJson().contains(QStringLiteral("processingMode")));

    AppSettings edited;
    edited.hotkey = HotKeyConfig::keyChord(2, HotKeyConfig::Modifiers(2));
    edited.realtimeFeedbackMode = RealtimeFeedbackMode::toast;
    edited.englishExpressionPreferenceMode = EnglishExpressionPreferenceMode::formalWriting;
    edited.customInlineSuccessText = QStringLiteral("✓✓✓");
    for (const auto& record : {defaults, edited}) {
        const auto decoded = AppSettings::decode(record.encode());
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded.value(), record);
    }
    EXPECT_NE(edited, defaults);
    EXPECT_TRUE(edited.encode().contains(R"("realtimeFeedbackMode":"toast")"));
    EXPECT_TRUE(edited.encode().contains(R"("englishExpressionPreferenceMode":"formal_writing")"));
}

TEST(AppSettings, RecordsDifferingOnlyInHotKeyAreUnequal) {
    AppSettings a;
    AppSettings b;
    b.hotkey = HotKeyConfig::doubleModifier(ModifierKey::option);
    EXPECT_NE(a, b);
}

TEST(InlineFeedbackCustomization, SanitizeTable) {
    struct Row {
        QString input;
        QString expected;
    };
    const Row rows[] = {
        {QString(), QString()},
        {QStringLiteral("✓✓✓"), QStringLiteral("✓✓✓")},
        {QStringLiteral("abcdefghijkl"), QStringLiteral("abcdefghij")},
        {QStringLiteral("a\tbcdefghijk"), QStringLiteral("abcdefghij")},
        {QStringLiteral("x\r\ny"), QStringLiteral("xy")}, // CR LF is one character, dropped whole
        {QStringLiteral("a\u007Fb\u0085c\u00A0"), QStringLiteral("abc\u00A0")}, // DEL and C1 go, NBSP stays
        {QStringLiteral("e\u0301\u0007"), QStringLiteral("e\u0301")},           // a cluster is kept whole
        {QStringLiteral("👨‍👩‍👧‍👦12345678901"),
         QStringLiteral("👨‍👩‍👧‍👦123456789")}, // counted in user characters
    };
    for (const auto& row : rows) {
        EXPECT_EQ(InlineFeedbackCustomization::sanitize(row.input), row.expected) << row.input.toStdString();
    }
}

TEST(SettingsEnumerations, RawTextsAndOfferedModes) {
    EXPECT_EQ(rawValue(RealtimeFeedbackMode::inline_), QStringLiteral("inline"));
    EXPECT_EQ(fromRawValue<InlineLoadingStyle>(u"randomKaomoji"), InlineLoadingStyle::randomKaomoji);
    EXPECT_EQ(fromRawValue<LLMProvider>(u"OpenAI"), std::nullopt);
    EXPECT_EQ(allCases<ModifierKey>().size(), 4U);
    EXPECT_EQ(symbol(ModifierKey::control), QStringLiteral("Super"));
    const auto offered = availableEnglishExpressionPreferenceModes();
    EXPECT_EQ(std::find(offered.begin(), offered.end(), EnglishExpressionPreferenceMode::custom),
              offered.end());
    EXPECT_EQ(offered.front(), EnglishExpressionPreferenceMode::automatic);
}

} // namespace
} // namespace quill
