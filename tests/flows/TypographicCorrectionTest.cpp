/*
 * Runs one table of text pairs through isTypographicCorrectionOf, which decides whether a field's
 * text is the typed text changed only by autocorrection. Accepted changes are curly or angled
 * quotes, dashes for hyphens, an ellipsis, fractions and capitals at sentence starts. The other
 * rows each hold one deviation that must be refused, so that a wrong field is not taken for a
 * corrected one.
 */
#include "flows/TypographicCorrection.h"

#include <gtest/gtest.h>

using quill::isTypographicCorrectionOf;

namespace {

// The label becomes part of the test's name, so it must be unique and hold only ASCII letters,
// digits and underscores.
struct CorrectionCase {
    const char* label;
    const char16_t* shown;
    const char16_t* typed;
    bool corrected;
};

class TypographicCorrection : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(TypographicCorrection, TellsAnAutocorrectedFieldFromAWrongOne) {
    const auto& c = GetParam();
    EXPECT_EQ(isTypographicCorrectionOf(QString::fromUtf16(c.shown), QString::fromUtf16(c.typed)),
              c.corrected);
}

// Accepted and refused rows work in pairs that mark a limit: "Yes. It" passes for "yes. it", but
// "x.Y" fails for "x.y" because no space follows the stop.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypographicCorrection,
    ::testing::Values(
        CorrectionCase{"same", u"I want to eat an apple. ", u"I want to eat an apple. ", true},
        CorrectionCase{"curly_apostrophes", u"I don\u2019t want to eat an apple, it\u2019s Zoe\u2019s. ",
                       u"I don't want to eat an apple, it's Zoe's. ", true},
        CorrectionCase{"curly_and_low_quotes", u"\u201Cq\u201D \u2018r\u2019 \u201Es\u201C \u00ABt\u00BB",
                       u"\"q\" 'r' \"s\" \"t\"", true},
        CorrectionCase{"double_hyphen_as_en_or_em_dash", u"Wait \u2013 is it\u2014so? ",
                       u"Wait -- is it--so? ", true},
        CorrectionCase{"spaced_hyphen_as_dash", u"A \u2013 B", u"A - B", true},
        CorrectionCase{"ellipsis_and_fractions", u"Well\u2026 \u00BD, \u00BC and \u00BE",
                       u"Well... 1/2, 1/4 and 3/4", true},
        CorrectionCase{"sentence_starts_capitalised", u"Yes. It is! Ok? Go", u"yes. it is! ok? go", true},
        // Every typed character must be there, and nothing else.
        CorrectionCase{"character_missing", u"I don\u2019t want", u"I don't want.", false},
        CorrectionCase{"character_extra", u"I don\u2019t wantt", u"I don't want", false},
        CorrectionCase{"other_letter", u"I don\u2019t wand", u"I don't want", false},
        CorrectionCase{"quote_where_none_was_typed", u"it\u2019s", u"its ", false},
        CorrectionCase{"curly_quote_for_a_letter", u"it\u2019s", u"itas", false},
        CorrectionCase{"dash_for_two_characters_not_hyphens", u"a\u2013b", u"a-=b", false},
        CorrectionCase{"capital_inside_a_sentence", u"I want To eat", u"I want to eat", false},
        CorrectionCase{"capital_after_a_stop_without_space", u"x.Y", u"x.y", false},
        CorrectionCase{"lower_case_where_capital_typed", u"i want", u"I want", false},
        CorrectionCase{"fraction_for_other_digits", u"\u00BD", u"1/3", false},
        CorrectionCase{"empty_field", u"", u"I want. ", false}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
