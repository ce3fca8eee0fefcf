/*
 * Follows a model reply from raw text to a decoded payload: thinking text and Markdown fences are
 * removed, a JSON object is cut out of what remains, and its fields are decoded. ReplyCorpus runs
 * that whole path, and the tests after it call single steps to fix exactly where each one cuts. A
 * step that finds nothing to remove hands the text on, so a later step can still rescue the
 * payload.
 */
#include "pinyin/ModelReplyCleaning.h"

#include "pinyin/support/PlanningFixtures.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

namespace core = CommandTranslationCore;

QString str(const char* s) {
    return QString::fromUtf8(s);
}

constexpr const char* kPayload =
    R"({"status":"ok","text":"Hello","input_type":"pinyin","interpreted_chinese":"你好"})";

std::string with(const std::string& before, const std::string& after = {}) {
    return before + kPayload + after;
}

struct ReplyCase {
    // Becomes the test name, so it has to be unique and limited to ASCII letters, digits and
    // underscores.
    std::string name;
    std::string reply;
    const char* text; ///< the decoded payload's text; null when nothing decodes
};

/// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplyCorpus : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyCorpus, CleansAndDecodes) {
    const ReplyCase& c = GetParam();
    const auto payload = core::decodeTranslationPayload(QString::fromStdString(c.reply));
    if (!c.text) {
        // The message reads the payload just when the check fails, which is when there is one.
        EXPECT_FALSE(payload) << payload->text.toStdString();
        return;
    }
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->text, str(c.text));
}

// Counts characters, not bytes: each 好 is three bytes in UTF-8 but one UTF-16 unit once decoded.
std::string chinese(int characters) {
    std::string s;
    for (int i = 0; i < characters; ++i)
        s += "好";
    return s;
}

// The first complete object is final: {"a":1} is taken, lacks the fields, and the payload behind
// it is not tried. The same happens with <thinking>, which is no known tag and so leaves its
// {"note":1} in front. The last object is used when the first brace stays open: "{ oops" raises
// the depth to 1, the payload goes to 2 and back to 1, and it never reaches 0. An unclosed think
// tag swallows the rest of the reply. A candidate_index of the wrong type fails the whole decode.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyCorpus,
    ::testing::Values(
        ReplyCase{"BareObject", kPayload, "Hello"},
        ReplyCase{"SurroundingWhiteSpace", with("\n  ", "\n\n"), "Hello"},
        ReplyCase{"ThinkBlock", with("<think>maybe {\"status\":\"abstain\"}</think>\n"), "Hello"},
        ReplyCase{"SeveralBlocks",
                  with("<think>a</think><think>b</think><reasoning>{c}</reasoning><thought>d</thought>"),
                  "Hello"},
        ReplyCase{"UnclosedThinkLosesPayload", with("<think>still going "), nullptr},
        ReplyCase{"TagsMatchInAnyCase", with("<Think>{\"note\":1}</THINK>"), "Hello"},
        ReplyCase{"TagsWithBlanksAndAttributes",
                  with("<think >{\"a\":1}</ think><reasoning effort=\"high\">{\"b\":2}</reasoning >"),
                  "Hello"},
        ReplyCase{"LongerTagNameIsNoTag", with("<thinking>{\"note\":1}</thinking>"), nullptr},
        ReplyCase{"UnclosedUpperCaseThinkLosesPayload", with("<THINK>still going "), nullptr},
        ReplyCase{"ThinkingPreamble", with("Here's a thinking process: the user typed nihao.\n"), "Hello"},
        ReplyCase{"ChinesePreamble", with("好的，用户让我翻译 nihao。\n"), "Hello"},
        ReplyCase{"LongChineseLeadIn", with(chinese(60) + "：\n"), "Hello"},
        ReplyCase{"ShortChineseLeadIn", with(chinese(10) + "：\n"), "Hello"},
        ReplyCase{"JsonFence", with("```json\n", "\n```"), "Hello"},
        ReplyCase{"FenceWithCrLf", with("```\r\n", "\r\n```"), "Hello"},
        ReplyCase{"FenceFollowedByText", with("```json\n", "\n```\nHope this helps!"), "Hello"},
        ReplyCase{"ProseAround", with("Sure! Here it is: ", " Let me know."), "Hello"},
        ReplyCase{"FirstObjectIsFinal", with("Example: {\"a\":1}\nAnswer: "), nullptr},
        ReplyCase{"UnbalancedOpeningFallsBackToLastObject", with("{ oops, let me retry: "), "Hello"},
        ReplyCase{"BracesAndQuotesInsideStrings", R"(Result: {"status":"ok","text":"a } \" { b"} done)",
                  "a } \" { b"},
        ReplyCase{"CandidateIndexAsString", R"({"status":"ok","text":"x","candidate_index":"2"})", nullptr},
        ReplyCase{"MissingText", R"({"status":"ok"})", nullptr},
        ReplyCase{"NoObject", "I cannot help with that.", nullptr}, ReplyCase{"Empty", "", nullptr}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

TEST(ModelReplyCleaningTest, ChineseLeadInIsCutOnlyAfterFiftyUnits) {
    const QString payload = QString::fromUtf8(kPayload);
    const QString fifty = QString(50, QChar(0x597D)); // 好
    EXPECT_EQ(core::stripThinkingContent(fifty + payload), fifty + payload);
    // The x makes 51 units before the brace, one over the limit, so the lead-in is cut; exactly 50
    // are left alone.
    EXPECT_EQ(core::stripThinkingContent(fifty + u'x' + payload), payload);
    // Only a lead-in that starts with a common ideograph counts.
    const QString latin = QString(60, u'x');
    EXPECT_EQ(core::stripThinkingContent(latin + payload), latin + payload);
}

TEST(ModelReplyCleaningTest, ManyThinkingBlocksAreRemovedInOnePass) {
    // 60 000 blocks (about a megabyte): removing them one by one from the start takes minutes.
    QString reply;
    for (int i = 0; i < 60'000; ++i)
        reply += QStringLiteral("<think>step ") + QString::number(i) + QStringLiteral("</think>");
    reply += QString::fromUtf8(kPayload);
    EXPECT_EQ(core::stripThinkingContent(reply), QString::fromUtf8(kPayload));
    const auto payload = core::decodeTranslationPayload(reply);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->text, QStringLiteral("Hello"));
}

TEST(ModelReplyCleaningTest, ThinkingPreambleNeedsABrace) {
    // Without a brace there is nothing to cut forward to, so the text is just trimmed. The
    // preamble is recognised in any letter case.
    EXPECT_EQ(core::stripThinkingContent(QStringLiteral("  Here is my thinking: none  ")),
              QStringLiteral("Here is my thinking: none"));
    EXPECT_EQ(core::stripThinkingContent(QStringLiteral("HERE IS MY THINKING: {\"a\":1}")),
              QStringLiteral("{\"a\":1}"));
}

TEST(ModelReplyCleaningTest, MarkdownFence) {
    EXPECT_EQ(core::stripMarkdownFence(QStringLiteral("```json\n{}\n```")), QStringLiteral("{}"));
    // The outer blanks go, but those around the inner line break stay. A fence needs its own
    // opening line and a closing mark at the very end; otherwise the text comes back unchanged, as
    // in the next three checks.
    EXPECT_EQ(core::stripMarkdownFence(QStringLiteral("  ```\n a \n b \n  ```  ")), QStringLiteral("a \n b"));
    EXPECT_EQ(core::stripMarkdownFence(QStringLiteral("```{}```")), QStringLiteral("```{}```"));
    EXPECT_EQ(core::stripMarkdownFence(QStringLiteral("```\n{}\n``` end")),
              QStringLiteral("```\n{}\n``` end"));
    EXPECT_EQ(core::stripMarkdownFence(QStringLiteral("text\n{}\n```")), QStringLiteral("text\n{}\n```"));
}

TEST(ModelReplyCleaningTest, ObjectScannersIgnoreBracesInStrings) {
    // An escaped quote does not end a string, so the braces after it are still ignored. In "a\\"
    // the two backslashes are one escaped backslash, so the quote that follows does close the
    // string and the brace after it counts.
    const QString text = QStringLiteral(R"(a {"k":"v } \" {","n":{"x":1}} b {"k":"a\\"} c)");
    EXPECT_EQ(core::extractFirstJSONObject(text), QStringLiteral(R"({"k":"v } \" {","n":{"x":1}})"));
    EXPECT_EQ(core::extractLastJSONObject(text), QStringLiteral(R"({"k":"a\\"})"));
    EXPECT_EQ(core::extractLastJSONObject(QStringLiteral(R"(x {"k":"v \" } {"} y)")),
              QStringLiteral(R"({"k":"v \" } {"})"));
    EXPECT_FALSE(core::extractFirstJSONObject(QStringLiteral("no braces")));
    // The string is still open when the text ends, so the object cannot be complete.
    EXPECT_FALSE(core::extractFirstJSONObject(QStringLiteral("{ \"open")));
    EXPECT_FALSE(core::extractLastJSONObject(QStringLiteral("closed }")));
}

} // namespace
} // namespace quill
