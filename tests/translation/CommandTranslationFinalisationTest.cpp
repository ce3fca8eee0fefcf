/*
 * Checks the last decision on a command translation: judge compares a model output with its source
 * and returns an outcome, whether to cancel the delivery, and an optional log line. The main test
 * runs a table in which each row pairs an output and a source with the expected verdict, and one
 * loop applies the shared checks. Protected literals appear as markers in the model text and have
 * to be put back before an answer can be accepted. The last two tests look at the literal log
 * context and at restoringLiterals on its own.
 */
#include "translation/CommandTranslationFinalisation.h"

#include "TranslationTestSupport.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

using Source = CommandTranslationFinalisation::Source;

// Markers stand in for literals in the model's text. Their number sets the key order in the QMap
// below.
const QString kMarker0 = QStringLiteral("⟪QX_LITERAL_0⟫");
const QString kMarker1 = QStringLiteral("⟪QX_LITERAL_1⟫");
const QMap<QString, QString> kLiterals{{kMarker0, QStringLiteral("v1.2.3")},
                                       {kMarker1, QStringLiteral("[beta]")}};

// The optional arguments are in the opposite order to the TranslationOutput fields: interpreted
// comes first here because more rows set it. Rows with an English source pass std::nullopt for it.
// Strategy and settlement are fixed values, so the loop can check that they survive an accepted
// verdict.
TranslationOutput answer(const QString& text, std::optional<QString> interpreted = QStringLiteral("中文"),
                         std::optional<QString> chinese = std::nullopt) {
    return TranslationOutput{text,
                             std::move(chinese),
                             std::move(interpreted),
                             QStringLiteral("local_one_call"),
                             {QStringLiteral("stl-1")}};
}

// text and chinese are compared in the ok branch alone, so rows that expect another kind leave
// them empty.
struct Expected {
    enum class Kind { ok, abstain, unchanged } kind;
    QString text;                   // ok only
    std::optional<QString> chinese; // ok only
    QString logMessage;             // empty: no log line
};

struct Case {
    const char* name;
    TranslationOutput output;
    Source source;
    Expected expected;
};

TEST(CommandTranslationFinalisationTest, Rules) {
    using K = Expected::Kind;
    // Also expected when a marker occurs twice: the rule is exactly one occurrence of each marker,
    // not at least one.
    const QString missing = QStringLiteral("command translation protected literal missing");
    const QString chineseMissing =
        QStringLiteral("command translation Chinese feedback protected literal missing");
    const QString ignored = QStringLiteral("command translation ignored English edit");
    const QString abstained = QStringLiteral("command translation abstained");
    // The two flags are proofreading and bilingual output, in that order. This source has
    // proofreading on and asks for no Chinese translation.
    const Source literals{QStringLiteral("升级到 v1.2.3 [beta]"), kLiterals, true, false};
    // The source has a grammar slip, so an answer of "this is fine" counts as an edit and "this
    // are fine" as none.
    const Source english{QStringLiteral("this are fine"), {}, false, false};
    const Source englishBilingual{QStringLiteral("this are fine"), {}, false, true};

    // With proofreading off, an edited English source is left unchanged in monolingual mode but
    // abstains in bilingual mode. An unedited English source has three results: abstain with
    // proofreading on, unchanged with it off, and ok in bilingual mode when a Chinese translation
    // is present. In bilingual mode both texts must hold the markers: "升级到 ⟪QX_LITERAL_0⟫" lacks
    // the second one, so the whole answer is rejected although its English text is complete.
    const QList<Case> cases{
        {"literals restored once each",
         answer(QStringLiteral("Upgrade to ") + kMarker0 + u' ' + kMarker1),
         literals,
         {K::ok, QStringLiteral("Upgrade to v1.2.3 [beta]"), std::nullopt, {}}},
        {"literal missing",
         answer(QStringLiteral("Upgrade to ") + kMarker1),
         literals,
         {K::abstain, {}, {}, missing}},
        {"literal repeated", answer(kMarker0 + kMarker0 + kMarker1), literals, {K::abstain, {}, {}, missing}},
        {"case of typed words restored",
         answer(QStringLiteral("I use an iphone")),
         Source{QStringLiteral("我用 iPhone"), {}, true, false},
         {K::ok, QStringLiteral("I use an iPhone"), {}, {}}},
        {"English edited while proofreading is off",
         answer(QStringLiteral("this is fine"), std::nullopt),
         english,
         {K::unchanged, {}, {}, ignored}},
        {"same, bilingual",
         answer(QStringLiteral("this is fine"), std::nullopt, QStringLiteral("这很好")),
         englishBilingual,
         {K::abstain, {}, {}, ignored}},
        {"Chinese source may be rewritten while proofreading is off",
         answer(QStringLiteral("I am here")),
         Source{QStringLiteral("我在这里"), {}, false, false},
         {K::ok, QStringLiteral("I am here"), {}, {}}},
        {"bilingual needs a Chinese translation",
         answer(QStringLiteral("I am here")),
         Source{QStringLiteral("我在这里"), {}, true, true},
         {K::abstain, {}, {}, chineseMissing}},
        {"bilingual restores literals in the Chinese translation",
         answer(QStringLiteral("Upgrade to ") + kMarker0 + u' ' + kMarker1, QStringLiteral("升级"),
                QStringLiteral("升级到 ") + kMarker0 + u' ' + kMarker1),
         Source{literals.text, kLiterals, true, true},
         {K::ok, QStringLiteral("Upgrade to v1.2.3 [beta]"), QStringLiteral("升级到 v1.2.3 [beta]"), {}}},
        {"bilingual literal missing in the Chinese translation",
         answer(QStringLiteral("Upgrade to ") + kMarker0 + u' ' + kMarker1, QStringLiteral("升级"),
                QStringLiteral("升级到 ") + kMarker0),
         Source{literals.text, kLiterals, true, true},
         {K::abstain, {}, {}, chineseMissing}},
        {"bilingual keeps an unedited English source",
         answer(QStringLiteral("this are fine"), std::nullopt, QStringLiteral("这很好")),
         englishBilingual,
         {K::ok, QStringLiteral("this are fine"), QStringLiteral("这很好"), {}}},
        {"no edit with proofreading on",
         answer(QStringLiteral("this are fine"), std::nullopt),
         Source{QStringLiteral("this are fine"), {}, true, false},
         {K::abstain, {}, {}, abstained}},
        {"no edit with proofreading off",
         answer(QStringLiteral("this are fine"), std::nullopt),
         english,
         {K::unchanged, {}, {}, {}}},
        {"monolingual drops a Chinese translation",
         answer(QStringLiteral("I am here"), QStringLiteral("我在这里"), QStringLiteral("我在这里")),
         Source{QStringLiteral("我在这里"), {}, true, false},
         {K::ok, QStringLiteral("I am here"), {}, {}}},
    };
    for (const Case& c : cases) {
        // Adds the row name to a failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.name);
        const auto verdict = CommandTranslationFinalisation::judge(c.output, c.source);
        const bool ok = c.expected.kind == K::ok;
        EXPECT_EQ(verdict.cancelDelivery, !ok) << "every rejection cancels the delivery";
        // A verdict without a log line is mapped to an empty string, which matches rows that
        // expect silence.
        EXPECT_EQ(verdict.logLine ? verdict.logLine->message : QString(), c.expected.logMessage);
        switch (c.expected.kind) {
        case K::ok: {
            // Fatal, because the output pointer is dereferenced on the next line.
            ASSERT_TRUE(verdict.outcome.isOk());
            const TranslationOutput& output = *verdict.outcome.output();
            EXPECT_EQ(output.text, c.expected.text);
            EXPECT_EQ(output.chineseTranslation, c.expected.chinese);
            // Accepting an answer may change its two texts, but the fields checked from here on
            // must come through as the model output had them.
            EXPECT_EQ(output.interpretedChinese, c.output.interpretedChinese);
            EXPECT_EQ(output.ambiguityStrategy, c.output.ambiguityStrategy);
            EXPECT_EQ(output.settlementIDs, c.output.settlementIDs);
            break;
        }
        case K::abstain:
            // Missing literals, ignored edits and plain repeats of the source share this reason;
            // the log message is what tells them apart.
            EXPECT_EQ(verdict.outcome.abstainReason(), TranslationAbstainReason::unreliableOutput);
            break;
        case K::unchanged:
            EXPECT_TRUE(verdict.outcome.isUnchanged());
            break;
        }
    }
}

TEST(CommandTranslationFinalisationTest, LiteralLogLinesCountTheMarkers) {
    // The text "lost" has neither marker, while kLiterals has two entries, so the warning is
    // expected to carry the number 2.
    const auto verdict = CommandTranslationFinalisation::judge(
        answer(QStringLiteral("lost")), Source{QStringLiteral("x"), kLiterals, true, false});
    ASSERT_TRUE(verdict.logLine.has_value());
    EXPECT_EQ(verdict.logLine->level, LogLevel::Warn);
    EXPECT_EQ(verdict.logLine->context.value(QStringLiteral("protected_literals")).toInt(), 2);
}

TEST(CommandTranslationFinalisationTest, LiteralsAreRestoredInAscendingMarkerOrder) {
    // The map is filled with marker 1 first, but QMap iterates by key, so marker 0 is still
    // visited first.
    QMap<QString, QString> literals{{kMarker1, QStringLiteral("B")}, {kMarker0, QStringLiteral("A")}};
    // Replacement order does not change text order: marker 1 stands first in the text, so "B"
    // precedes "A" in the result.
    EXPECT_EQ(CommandTranslationFinalisation::restoringLiterals(kMarker1 + kMarker0, literals),
              QStringLiteral("BA"));
    // An empty map has no marker to demand, so the text passes through and still counts as
    // restored.
    EXPECT_EQ(CommandTranslationFinalisation::restoringLiterals(QStringLiteral("none"), {}),
              QStringLiteral("none"));
    // Marker 1 is absent, so the result is empty and not a partly restored "A".
    EXPECT_FALSE(CommandTranslationFinalisation::restoringLiterals(kMarker0, literals).has_value());
}

} // namespace
} // namespace quill
