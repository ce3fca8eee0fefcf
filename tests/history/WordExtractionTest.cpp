/*
 * Pins down how HistoryStore::extractWords turns text into the list of words to count. Each case
 * gives a text and the exact list expected, covering splitting, trimming, lower case and the words
 * that are left out.
 */
#include "history/HistoryStore.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

struct WordCase {
    const char* name;
    QString text;
    QStringList words;
};

class WordExtractionTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(WordExtractionTest, ExtractsCountedWords) {
    // The order and the repeats matter: "Hello" twice must give two entries.
    EXPECT_EQ(HistoryStore::extractWords(GetParam().text), GetParam().words);
}

// Length is counted in visible characters. An e with a combining accent is two code units but one
// character, so a pair of them is too short although it has four units, while three are kept.
// Digits alone are dropped, in other scripts too, but "$100" stays because the sign is not
// trimmed. Tabs and wide spaces separate words; a line break stays inside one.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordExtractionTest,
    ::testing::Values(
        WordCase{"repeats_kept_punctuation_trimmed",
                 QStringLiteral("Hello, world! Hello"),
                 {QStringLiteral("hello"), QStringLiteral("world"), QStringLiteral("hello")}},
        WordCase{"apostrophe_kept_digits_dropped", QStringLiteral("It's 365"), {QStringLiteral("it's")}},
        WordCase{"stop_words_and_short_words", QStringLiteral("a to be"), {}},
        WordCase{"stop_words_any_case", QStringLiteral("The ALSO very Their"), {}},
        WordCase{"inner_hyphen_kept", QStringLiteral("COVID-19"), {QStringLiteral("covid-19")}},
        WordCase{
            "line_break_does_not_split", QStringLiteral("First\nSecond"), {QStringLiteral("first\nsecond")}},
        WordCase{"currency_sign_is_not_punctuation", QStringLiteral("$100"), {QStringLiteral("$100")}},
        WordCase{"tabs_and_no_break_spaces_split",
                 QStringLiteral("alpha\tbeta\u00A0gamma\u3000delta"),
                 {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                  QStringLiteral("delta")}},
        WordCase{"characters_are_graphemes",
                 QStringLiteral("e\u0301e\u0301 e\u0301e\u0301e\u0301"),
                 {QStringLiteral("e\u0301e\u0301e\u0301")}},
        WordCase{"only_punctuation", QStringLiteral("... \u2014 !!!"), {}},
        WordCase{"non_ascii_digits_are_digits", QStringLiteral("\u0661\u0662\u0663"), {}},
        WordCase{"empty", QString(), {}}),
    [](const ::testing::TestParamInfo<WordCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill
