#include "flows/InterruptedFieldState.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Kind = InterruptedFieldState::Kind;

const QString kBefore = QStringLiteral("Keep this line.\n");
const QString kSentence = QStringLiteral("wo xiang chi pingguo  ");
const QString kAfter = QStringLiteral("\nlast line");
const QString kEnglish = QStringLiteral("I want to eat an apple.");

// The field's own text decides, not the keys sent: an input method that ate the keys, or a focus that
// moved before they landed, leaves the sentence where the keys say otherwise.
TEST(InterruptedFieldStateTest, TheFieldsTextTellsWhatBecameOfTheSentence) {
    const struct {
        QString shown;
        std::optional<Kind> kind;
        QString told;
    } cases[] = {
        {kSentence, Kind::untouched, {}},
        {kSentence + QStringLiteral(". ."), Kind::marksLeft, kSentence + QStringLiteral(". .")},
        {QStringLiteral("wo xia"), Kind::sentencePartlyDeleted, QStringLiteral("wo xia")},
        {QString(), Kind::sentenceDeleted, QStringLiteral("原句已删除，英文未写入")},
        {QStringLiteral("I want"), Kind::englishPartlyTyped, QStringLiteral("英文只写入了一部分")},
        {kEnglish + u' ', Kind::englishTyped, QStringLiteral("英文已写入，未能核对")},
        // A line break the field added at the end of what it shows.
        {kSentence.trimmed() + u'\n', Kind::untouched, {}},
        {QStringLiteral("wo xia\n"), Kind::sentencePartlyDeleted, QStringLiteral("wo xia")},
        {QStringLiteral("I want\n"), Kind::englishPartlyTyped, QStringLiteral("英文只写入了一部分")},
        // Something else (the user's own typing): not for us to name.
        {QStringLiteral("wo xiang hello"), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        const auto state =
            InterruptedFieldState::read(kBefore + c.shown + kAfter, kBefore, kSentence, kAfter, kEnglish);
        ASSERT_EQ(state.has_value(), c.kind.has_value());
        if (!state) {
            continue;
        }
        EXPECT_EQ(state->kind, *c.kind);
        EXPECT_EQ(state->text(), c.told);
    }
    // A line break after the caret the field dropped (a browser's last line), or added.
    for (const auto& [text, after] : {std::pair{kSentence + u'.', QStringLiteral("\n")},
                                      std::pair{kSentence + QStringLiteral(".\n"), QString()}}) {
        const auto state = InterruptedFieldState::read(text, QString(), kSentence, after, kEnglish);
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->kind, Kind::marksLeft);
        EXPECT_EQ(state->text().trimmed(), kSentence + u'.');
    }
    // Text before the sentence or after the caret changed: nothing can be said of it.
    EXPECT_FALSE(InterruptedFieldState::read(QStringLiteral("Keep this.\n") + kSentence + kAfter, kBefore,
                                             kSentence, kAfter, kEnglish));
    EXPECT_FALSE(InterruptedFieldState::read(kBefore + kSentence, kBefore, kSentence, kAfter, kEnglish));
}

TEST(InterruptedFieldStateTest, WithoutAReadTheKeysThatWentOutTell) {
    const struct {
        ReplaceEngine::ReplaceProgress progress;
        std::optional<Kind> kind;
    } cases[] = {
        {{1, 22, 0, 24, 0}, std::nullopt},           {{1, 22, 5, 24, 0}, Kind::sentencePartlyDeleted},
        {{1, 22, 22, 24, 0}, Kind::sentenceDeleted}, {{1, 22, 22, 24, 3}, Kind::englishPartlyTyped},
        {{1, 22, 22, 24, 24}, Kind::englishTyped},
    };
    for (const auto& c : cases) {
        const auto state = InterruptedFieldState::sent(c.progress);
        ASSERT_EQ(state.has_value(), c.kind.has_value());
        if (state) {
            EXPECT_EQ(state->kind, *c.kind);
            EXPECT_FALSE(state->shown);
        }
    }
}

} // namespace
} // namespace quill
