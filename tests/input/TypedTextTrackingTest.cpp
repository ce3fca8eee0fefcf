#include "core/async/VirtualClock.h"
#include "core/text/Text.h"
#include "input/KeystrokeBuffer.h"
#include "input/MonitoredTextTracker.h"
#include "input/TypedWordCounter.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::keys;

namespace {

constexpr std::int32_t kPid = 100;

/// One key press for the tracker: letters and spaces by their text, other keys by code.
struct Key {
    KeyCode keyCode;
    QString characters;
    bool command = false;
    std::int32_t pid = kPid;
    bool ascii = true;
};

Key letter(const char* text) {
    return {kA, QString::fromUtf8(text)};
}
Key key(KeyCode code) {
    return {code, {}};
}

void type(MonitoredTextTracker& tracker, const std::vector<Key>& keys) {
    for (const auto& k : keys) {
        tracker.consume(k.keyCode, k.characters, k.pid, k.command, k.ascii);
    }
}

TEST(MonitoredTextTrackerTest, ConsumeTable) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        QString text;
        bool accepting;
    };
    const std::vector<Case> cases{
        {"delete removes the last character",
         {letter("a"), letter("b"), key(kDelete), letter("c")},
         "ac",
         true},
        {"delete on empty text", {key(kDelete)}, "", true},
        {"arrow stops accepting", {letter("a"), key(kLeftArrow)}, "", false},
        {"delete after arrow does nothing", {letter("a"), key(kLeftArrow), key(kDelete)}, "", false},
        {"typing after arrow starts afresh", {letter("a"), key(kLeftArrow), letter("x")}, "x", true},
        {"return starts a fresh line", {letter("a"), key(kReturn)}, "", true},
        {"keypad enter too", {letter("a"), key(kKeypadEnter)}, "", true},
        {"another application", {letter("a"), {kA, "b", false, 200}}, "b", true},
        {"command held", {letter("a"), {kA, "a", true}}, "", false},
        {"not an ASCII layout", {letter("a"), {kA, "a", false, kPid, false}}, "", false},
        {"no frontmost process", {letter("a"), {kA, "a", false, 0}}, "", false},
        {"control character", {letter("a"), {kA, QString(QChar(0x1B))}}, "", false},
        {"format character", {letter("a"), {kA, QString(QChar(0x200B))}}, "", false},
        {"key without characters", {letter("a"), key(kF5)}, "", false},
        {"delete removes a whole grapheme", {letter("e\xCC\x81"), key(kDelete)}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MonitoredTextTracker tracker;
        type(tracker, c.keys);
        EXPECT_EQ(tracker.text(), c.text);
        EXPECT_EQ(tracker.acceptsTyping(), c.accepting);
    }
}

/// A tracker that followed `text` typed one UTF-16 unit (or surrogate pair) per key.
MonitoredTextTracker trackerWith(const QString& text) {
    MonitoredTextTracker tracker;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
        type(tracker, {{text.at(i) == QLatin1Char(' ') ? kSpace : kA, text.mid(i, length)}});
        i += length - 1;
    }
    return tracker;
}

TEST(MonitoredTextTrackerTest, KeepsTheLast2000Characters) {
    EXPECT_EQ(trackerWith(QStringLiteral("x") + QString(2000, QLatin1Char('a'))).text(),
              QString(2000, QLatin1Char('a')));

    // Keys that join the previous character (combining marks, the second half of a flag, a letter after
    // a prepended mark) keep the count right across the trimming.
    QString typed;
    const QStringList pieces{
        QStringLiteral("a"),          QStringLiteral("e"),          QStringLiteral("\u0301"),
        QStringLiteral("\U0001F1E8"), QStringLiteral("\U0001F1F3"), QStringLiteral("\U0001F1E8"),
        QStringLiteral(" "),          QStringLiteral("\u4F60"),     QStringLiteral("\u0D4E")};
    for (int i = 0; i < 3000; ++i) {
        typed += pieces.at(i % pieces.size());
    }
    const auto tracker = trackerWith(typed);
    EXPECT_EQ(tracker.text(), text::graphemeSuffix(typed, 2000));
    EXPECT_EQ(tracker.characterCount(), 2000);
}

TEST(MonitoredTextTrackerTest, SnapshotTable) {
    struct Case {
        const char* name;
        QString text;
        int consumed;
        std::optional<QString> snapshot;
        QString textAfter;
    };
    const std::vector<Case> cases{
        {"word and two spaces, N=1", "ni hao  ", 1, QStringLiteral("ni hao "), "ni hao "},
        {"no trailing space, N=1", "nihao", 1, std::nullopt, "nihao"},
        {"only spaces, N=1", "   ", 1, std::nullopt, "  "},
        {"N=0 keeps everything", "ni   ", 0, QStringLiteral("ni   "), "ni   "},
        {"negative N", "ni ", -1, std::nullopt, "ni "},
        {"shorter than N", " ", 2, std::nullopt, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tracker = trackerWith(c.text);
        EXPECT_EQ(tracker.takeSentenceCommandSnapshot(c.consumed), c.snapshot);
        EXPECT_EQ(tracker.text(), c.textAfter);
    }
}

TEST(TypedWordCounterTest, InsertTable) {
    struct Case {
        const char* text;
        int words;
    };
    const std::vector<Case> cases{
        {"hello world", 2},
        {"don't", 1},
        {"don\xE2\x80\x99t", 1},
        {"abc123def", 2},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TypedWordCounter counter;
        EXPECT_EQ(counter.insert(QString::fromUtf8(c.text)), c.words);
    }
}

TEST(TypedWordCounterTest, BackspaceRestoresTheStateSoRetypingCountsOnce) {
    TypedWordCounter counter;
    int total = 0;
    for (const char* c : {"a", "b", "c"}) {
        total += counter.insert(QString::fromLatin1(c));
    }
    counter.undoLastCharacter();
    for (const char* c : {"d", "e"}) {
        total += counter.insert(QString::fromLatin1(c));
    }
    EXPECT_EQ(total, 1);

    counter.reset();
    counter.undoLastCharacter(); // empty history: out of word
    EXPECT_FALSE(counter.inWord);
    EXPECT_EQ(counter.insert(QString(129, QLatin1Char('a'))), 1);
    EXPECT_EQ(counter.previous.size(), 128u);
}

TEST(KeystrokeBufferTest, KeepsTheLastTenCompletedWords) {
    VirtualClock clock;
    KeystrokeBuffer buffer(clock);
    for (int i = 1; i <= 11; ++i) {
        buffer.currentToken = QStringLiteral("w%1").arg(i);
        buffer.recordToken(i % 2 == 0);
    }
    ASSERT_EQ(buffer.context.size(), 10);
    EXPECT_EQ(buffer.context.first().text, QStringLiteral("w2"));
    EXPECT_TRUE(buffer.context.first().wasTranslated);
    EXPECT_EQ(buffer.context.last().timestamp, clock.now());
    EXPECT_EQ(buffer.currentToken, QStringLiteral("w11")); // recording leaves the current word alone
}

} // namespace
