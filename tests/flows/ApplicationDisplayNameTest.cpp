#include "flows/ApplicationDisplayName.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using quill::ApplicationDisplayName;

namespace {

struct NameCase {
    const char* label;
    std::optional<QString> name;
    QString message;
};

class AdaptationMessage : public ::testing::TestWithParam<NameCase> {};

TEST_P(AdaptationMessage, NamesTheApplicationCleanedAndCut) {
    EXPECT_EQ(ApplicationDisplayName::adaptationMessage(GetParam().name), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Names, AdaptationMessage,
    ::testing::Values(NameCase{"plain", QStringLiteral("Text Editor"),
                               QStringLiteral("首次适配 Text Editor…")},
                      NameCase{"missing", std::nullopt, QStringLiteral("首次适配当前应用…")},
                      NameCase{"empty", QString(), QStringLiteral("首次适配当前应用…")},
                      NameCase{"only_spaces_and_controls", QStringLiteral(" \t\x01\n "),
                               QStringLiteral("首次适配当前应用…")},
                      NameCase{"tab_and_newline_inside", QStringLiteral("  My\tBig\nEditor  "),
                               QStringLiteral("首次适配 My Big Editor…")},
                      NameCase{"control_character_inside",
                               QStringLiteral("A\x07"
                                              "B"),
                               QStringLiteral("首次适配 A B…")},
                      NameCase{"cut_to_24_characters", QStringLiteral("An Application With A Very Long Name"),
                               QStringLiteral("首次适配 An Application With A Ve…")},
                      NameCase{"cut_counts_user_characters",
                               QStringLiteral("🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳"),
                               QStringLiteral("首次适配 🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳…")}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
