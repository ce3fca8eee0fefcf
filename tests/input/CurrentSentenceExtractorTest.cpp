#include "input/CurrentSentenceExtractor.h"

#include <gtest/gtest.h>

using namespace quill;

namespace {

QString caretAtEnd(const char* text) {
    return QString::fromUtf8(text);
}

TEST(CurrentSentenceExtractorTest, NoSentenceToTake) {
    const struct {
        const char* text;
        qint64 caret;
    } cases[] = {
        {"", 0},          {"Hello", 0},     {"Hello", -3},
        {"    ", 4},      {"Hello\n  ", 8}, // a line break followed by spaces
        {"Hello\r\n", 7},                   // right after a line break
        {"Hello \n", 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CurrentSentenceExtractor::target(QString::fromUtf8(c.text), c.caret), std::nullopt)
            << c.text << " @" << c.caret;
    }
}

TEST(CurrentSentenceExtractorTest, FindsTheLastSentenceWithItsTriggerSpaces) {
    const struct {
        const char* text;
        const char* sentence;
        qint64 start;
        qint64 length;
        int characters;
    } cases[] = {
        {"I went home. I feel gud  ", "I feel gud", 13, 12, 12},
        {"Just one", "Just one", 0, 8, 8},
        {"  Leading spaces\t", "Leading spaces", 2, 15, 15},
        // The emoji's surrogate pair is not white space; counts are characters, the range UTF-16 units.
        {"Hi \xF0\x9F\x98\x80  ", "Hi \xF0\x9F\x98\x80", 0, 7, 6},
        {"\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82\xE6\x88\x91\xE5\xBE\x88\xE5\xA5\xBD  ",
         "\xE6\x88\x91\xE5\xBE\x88\xE5\xA5\xBD", 3, 5, 5},
        {"First line\nSecond line  ", "Second line", 11, 13, 13},
        // Pinyin is typed in lower case: a terminator before white space still ends a sentence.
        {"wo xiang chi fan. ni ne  ", "ni ne", 18, 7, 7},
        {"I want to eat. ni ne  ", "ni ne", 15, 7, 7},
        {"wo e le! ni ne? hao de  ", "hao de", 16, 8, 8},
        {"\xE6\x88\x91\xE9\xA5\xBF\xE4\xBA\x86\xEF\xBC\x81ni ne  ", "ni ne", 4, 7, 7},
        {"\xE5\xA5\xBD\xE3\x80\x82 ni ne  ", "ni ne", 3, 7, 7},
        {"ta shuo \"hao.\" ni ne  ", "ni ne", 15, 7, 7},
        // No white space after an ASCII terminator: numbers, addresses and abbreviations stay whole.
        {"ban ben 3.5 fa bu le  ", "ban ben 3.5 fa bu le", 0, 22, 22},
        {"kan example.com ba  ", "kan example.com ba", 0, 20, 20},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto target = CurrentSentenceExtractor::target(text, text.size());
        ASSERT_TRUE(target.has_value()) << c.text;
        EXPECT_EQ(target->text, QString::fromUtf8(c.sentence)) << c.text;
        EXPECT_EQ(target->replacementRange, (AXRange{c.start, c.length})) << c.text;
        EXPECT_EQ(target->replacementCharacterCount, c.characters) << c.text;
    }
}

TEST(CurrentSentenceExtractorTest, CaretInsideTheTextAndBeyondIt) {
    const QString text = caretAtEnd("One. Two three. Four");
    const auto middle = CurrentSentenceExtractor::target(text, 15);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->text, QStringLiteral("Two three."));
    EXPECT_EQ(middle->replacementRange, (AXRange{5, 10}));

    const auto beyond = CurrentSentenceExtractor::target(text, 500);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->text, QStringLiteral("Four"));
    EXPECT_EQ(beyond->replacementRange, (AXRange{16, 4}));
}

TEST(CurrentSentenceExtractorTest, LongSentenceKeepsItsLast300Characters) {
    QString sentence;
    for (int i = 0; i < 350; ++i) {
        sentence.append(QChar(u'a' + i % 26));
    }
    const auto target =
        CurrentSentenceExtractor::target(sentence + QStringLiteral("  "), sentence.size() + 2);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->text, sentence.right(300));
    EXPECT_EQ(target->replacementRange, (AXRange{50, 302}));
    EXPECT_EQ(target->replacementCharacterCount, 302);
}

TEST(CurrentSentenceExtractorTest, LongSentenceIsCutAtAWordBoundaryInsideTheLimit) {
    QString sentence;
    while (sentence.size() < 679) {
        sentence += QStringLiteral("wo xiang chi fan ");
    }
    sentence = sentence.left(679).trimmed();
    const QString text = sentence + QStringLiteral("  ");
    const auto target = CurrentSentenceExtractor::target(text, text.size());
    ASSERT_TRUE(target);
    const auto start = target->replacementRange.location;
    EXPECT_TRUE(sentence.endsWith(target->text));
    EXPECT_EQ(text.mid(start, target->text.size()), target->text);
    EXPECT_EQ(text.at(start - 1), u' ') << "the cut falls between words";
    EXPECT_FALSE(target->text.startsWith(u' '));
    EXPECT_LE(target->text.size(), CurrentSentenceExtractor::kMaximumCharacters);
    EXPECT_GT(target->text.size(), CurrentSentenceExtractor::kMaximumCharacters - 6)
        << "the nearest boundary";
}

TEST(CurrentSentenceTargetTest, SuffixReplacement) {
    const struct {
        const char* field;
        const char* replacement;
        int additional;
        int deleteCount;
        const char* typed;
    } cases[] = {
        // Same sentence: only the trigger spaces go, one space is typed.
        {"I feel good  ", "I feel good", 0, 2, " "},
        // The common prefix ends inside an ASCII word: back off to the word's start.
        {"I feel gud  ", "I feel good", 0, 5, "good "},
        {"Hello  ", "Jello", 0, 7, "Jello "},
        // A prefix ending after a space is not moved.
        {"I am here  ", "I am there", 0, 6, "there "},
        // Chinese characters are no ASCII word characters.
        {"\xE6\x88\x91\xE5\xBE\x88\xE5\xA5\xBD  ", "\xE6\x88\x91\xE5\xBE\x88\xE6\xA3\x92", 0, 3,
         "\xE6\xA3\x92 "},
        {"I feel gud  ", "I feel good", 1, 6, "good "},
        // The replacement continues the word: still backs off.
        {"I feel go  ", "I feel good", 0, 4, "good "},
    };
    for (const auto& c : cases) {
        const QString field = QString::fromUtf8(c.field);
        const auto target = CurrentSentenceExtractor::target(field, field.size());
        ASSERT_TRUE(target) << c.field;
        const auto edit = target->suffixReplacement(QString::fromUtf8(c.replacement), c.additional);
        EXPECT_EQ(edit.deleteCount, c.deleteCount) << c.field;
        EXPECT_EQ(edit.text, QString::fromUtf8(c.typed)) << c.field;
    }
}

} // namespace
