#include "input/ContextEngine.h"

#include "core/text/Text.h"

#include <gtest/gtest.h>

using namespace quill;

namespace {

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC);
const QString kMarker = QStringLiteral("\n\u2026\n");
const QString kCursor = QStringLiteral("\n<cursor>\n");

/// `count` characters cycling through the letters, so that every cut is visible.
QString letters(int count, int offset = 0) {
    QString out;
    for (int i = 0; i < count; ++i) {
        out.append(QChar(u'a' + (i + offset) % 26));
    }
    return out;
}

ContextScope scope(const char* bundle, const char* window = nullptr, const char* name = nullptr) {
    ContextScope s;
    s.bundleID = QString::fromUtf8(bundle);
    if (window) {
        s.windowID = QString::fromUtf8(window);
    }
    if (name) {
        s.appName = QString::fromUtf8(name);
    }
    return s;
}

QList<ContextSource> sources(const ContextSelection& selection) {
    QList<ContextSource> out;
    for (const auto& block : selection.blocks) {
        out.append(block.source);
    }
    return out;
}

TEST(ContextEngineTest, CleaningAndHeadAndTail) {
    EXPECT_EQ(ContextEngine::cleaned(QStringLiteral("a\t \tb\n\n\n\nc")), QStringLiteral("a b\n\nc"));
    EXPECT_EQ(ContextEngine::cleaned(QStringLiteral("  e\u0301  \n")), QStringLiteral("\u00e9"));

    const QString text = letters(10);
    EXPECT_EQ(ContextEngine::takeHeadAndTail(text, 0), QString());
    EXPECT_EQ(ContextEngine::takeHeadAndTail(text, 10), text);
    EXPECT_EQ(ContextEngine::takeHeadAndTail(text, 3), QStringLiteral("abc"));
    EXPECT_EQ(ContextEngine::takeHeadAndTail(text, 4), kMarker + QStringLiteral("j"));
    EXPECT_EQ(ContextEngine::takeHeadAndTail(text, 8),
              QStringLiteral("abc") + kMarker + QStringLiteral("ij"));

    // A head ending in a carriage return would merge with the marker's line feed.
    const struct {
        const char* text;
        int limit;
    } carriageReturns[] = {{"ab\rcdefghij", 8}, {"a\r\rbcdefghij", 9}, {"\r\r\r\r\r\r\r\r\r\r", 8}};
    for (const auto& c : carriageReturns) {
        const QString cut = ContextEngine::takeHeadAndTail(QString::fromUtf8(c.text), c.limit);
        EXPECT_EQ(text::graphemeCount(cut), c.limit) << c.text;
        EXPECT_TRUE(cut.contains(kMarker)) << c.text;
    }
}

TEST(ContextEngineTest, RefusedTextIsNotStored) {
    ContextEngine engine;
    engine.insert(QStringLiteral(" \t\n "), ContextSource::clipboard, {}, kNow);
    engine.insert(QStringLiteral("notes"), ContextSource::clipboard, scope("org.keepassxc.KeePassXC"), kNow);
    engine.insert(QStringLiteral("key sk-abcdefghijklmnopqrstuvwxyz"), ContextSource::currentWindowHistory,
                  {}, kNow);
    engine.insert(QStringLiteral("aA1!aA1!aA1!aA1!"), ContextSource::clipboard, {}, kNow);
    EXPECT_TRUE(engine.items().isEmpty());
}

TEST(ContextEngineTest, LongTextsAreCutBySource) {
    const QString text = letters(1500);
    ContextEngine clipboard;
    clipboard.insert(text, ContextSource::clipboard, {}, kNow);
    ASSERT_EQ(clipboard.items().size(), 1);
    EXPECT_EQ(clipboard.items().first().text, text.left(598) + kMarker + text.right(399));

    ContextEngine history;
    history.insert(text, ContextSource::currentWindowHistory, {}, kNow);
    ASSERT_EQ(history.items().size(), 1);
    EXPECT_EQ(history.items().first().text, text.right(1000));
}

TEST(ContextEngineTest, DeduplicationFollowsSourceRank) {
    ContextEngine engine;
    engine.insert(QStringLiteral("Input: hello  world"), ContextSource::currentWindowHistory, {}, kNow);
    engine.insert(QStringLiteral("other"), ContextSource::clipboard, {}, kNow.addSecs(1));
    engine.insert(QStringLiteral("INPUT: Hello world"), ContextSource::clipboard, {}, kNow.addSecs(2));
    ASSERT_EQ(engine.items().size(), 2);
    EXPECT_EQ(engine.items().first().source, ContextSource::currentWindowHistory);
    EXPECT_EQ(engine.items().first().timestamp, kNow);

    engine.insert(QStringLiteral("Other"), ContextSource::currentWindowHistory, {}, kNow.addSecs(3));
    ASSERT_EQ(engine.items().size(), 2);
    EXPECT_EQ(engine.items().last().text, QStringLiteral("Other"));
    EXPECT_EQ(engine.items().last().source, ContextSource::currentWindowHistory);
}

TEST(ContextEngineTest, TrimmingCutsTheLowestRetentionFirst) {
    {
        ContextEngine engine;
        const QString first = letters(600);
        const QString second = letters(600, 7);
        engine.insert(first, ContextSource::currentWindowHistory, {}, kNow);
        engine.insert(second, ContextSource::currentWindowHistory, {}, kNow);
        ASSERT_EQ(engine.items().size(), 2);
        EXPECT_EQ(engine.items().at(0).text, first.right(400));
        EXPECT_EQ(engine.items().at(1).text, second);
    }
    {
        // Equal length and age: clipboard (0.15) loses to history (0.25).
        ContextEngine engine;
        engine.insert(letters(600), ContextSource::currentWindowHistory, {}, kNow);
        engine.insert(letters(600, 3), ContextSource::clipboard, {}, kNow);
        EXPECT_EQ(text::graphemeCount(engine.items().at(0).text), 600);
        EXPECT_EQ(text::graphemeCount(engine.items().at(1).text), 400);
    }
    {
        // History three hours old (0.25 / 5 = 0.05) loses to fresh clipboard (0.15).
        ContextEngine engine;
        engine.insert(letters(600), ContextSource::currentWindowHistory, {}, kNow.addSecs(-3 * 3600));
        engine.insert(letters(600, 3), ContextSource::clipboard, {}, kNow);
        EXPECT_EQ(text::graphemeCount(engine.items().at(0).text), 400);
        EXPECT_EQ(text::graphemeCount(engine.items().at(1).text), 600);
    }
}

TEST(ContextEngineTest, PromptReference) {
    EXPECT_EQ((ContextSelection{ContextRoute::command, {}, 1000}.promptReference()), std::nullopt);
    const ContextSelection selection{ContextRoute::command,
                                     {{ContextSource::clipboard, QStringLiteral("a/b \"q\" \u4f60")},
                                      {ContextSource::currentField, QStringLiteral("x")}},
                                     1000};
    EXPECT_EQ(selection.promptReference(),
              QStringLiteral("[{\"source\":\"clipboard\",\"text\":\"a\\/b \\\"q\\\" \u4f60\"},"
                             "{\"source\":\"current_field\",\"text\":\"x\"}]"));
}

TEST(ContextSelectionTest, LimitsAndSensitiveSnapshots) {
    ContextEngine engine;
    engine.insert(QStringLiteral("copied text"), ContextSource::clipboard, {}, kNow);
    ContextSnapshot sensitive;
    sensitive.prefix = QStringLiteral("abc");
    sensitive.isSensitive = true;
    const auto none = engine.select(sensitive, ContextRoute::realtime, QString(), 300, kNow);
    EXPECT_TRUE(none.blocks.isEmpty());
    EXPECT_EQ(none.limit, 300);
    EXPECT_EQ(none.route, ContextRoute::realtime);

    const ContextSnapshot plain;
    EXPECT_EQ(engine.select(plain, ContextRoute::command, QString(), std::nullopt, kNow).limit, 1000);
    EXPECT_EQ(engine.select(plain, ContextRoute::command, QString(), 0, kNow).limit, 1);
    EXPECT_EQ(engine.select(plain, ContextRoute::command, QString(), 5000, kNow).limit, 1000);
}

TEST(ContextSelectionTest, TextAroundTheCaret) {
    const ContextEngine engine;
    ContextSnapshot snapshot;
    snapshot.prefix = QStringLiteral("abc");
    const auto short_ = engine.select(snapshot, ContextRoute::command, QString(), std::nullopt, kNow);
    EXPECT_EQ(short_.blocks, (QList<ContextBlock>{{ContextSource::currentField, QStringLiteral("abc")}}));

    const QString prefix = letters(1000);
    const QString suffix = letters(1000, 5);
    snapshot.prefix = prefix;
    snapshot.suffix = suffix;
    const auto around = engine.select(snapshot, ContextRoute::command, QString(), 1000, kNow);
    ASSERT_EQ(around.blocks.size(), 1);
    EXPECT_EQ(around.blocks.first().text, prefix.right(693) + kCursor + suffix.left(297));
}

TEST(ContextSelectionTest, BudgetIsSharedByWeight) {
    ContextEngine engine;
    QString history;
    for (int i = 0; i < 600; ++i) {
        history.append(QChar(u'0' + i % 10));
    }
    // Same window, no application: no metadata competes for the budget.
    ContextScope window;
    window.windowID = QStringLiteral("7");
    engine.insert(history, ContextSource::currentWindowHistory, window, kNow);
    ContextSnapshot snapshot;
    snapshot.scope = window;
    snapshot.prefix = letters(800);
    const auto selection = engine.select(snapshot, ContextRoute::command, QString(), 1000, kNow);
    ASSERT_EQ(sources(selection),
              (QList<ContextSource>{ContextSource::currentWindowHistory, ContextSource::currentField}));
    EXPECT_EQ(selection.blocks.at(0).text, history.left(357));
    EXPECT_EQ(selection.blocks.at(1).text, letters(800).right(643));
}

TEST(ContextSelectionTest, MetadataBlock) {
    const ContextEngine engine;
    ContextSnapshot snapshot;
    snapshot.scope.appName = QStringLiteral("Notes");
    snapshot.scope.bundleID = QStringLiteral("com.apple.Notes");
    const auto selection = engine.select(snapshot, ContextRoute::command, QString(), std::nullopt, kNow);
    EXPECT_EQ(selection.blocks,
              (QList<ContextBlock>{
                  {ContextSource::metadata, QStringLiteral("app_name: Notes; bundle_id: com.apple.Notes")}}));

    snapshot.scope.windowTitle = QStringLiteral("Token: Bearer abcdefghijklmnopq");
    EXPECT_TRUE(engine.selectMetadata(snapshot, ContextRoute::command, std::nullopt).blocks.isEmpty());
    snapshot.scope.windowTitle = QStringLiteral("aA1!aA1!aA1!aA1!xyz");
    const auto titled = engine.selectMetadata(snapshot, ContextRoute::command, 30);
    EXPECT_EQ(titled.blocks, (QList<ContextBlock>{{ContextSource::metadata,
                                                   QStringLiteral("app_name: Notes; bundle_id: co")}}));
    snapshot.isSensitive = true;
    EXPECT_TRUE(engine.selectMetadata(snapshot, ContextRoute::command, std::nullopt).blocks.isEmpty());
}

TEST(ContextSelectionTest, RedundantCandidatesAreDropped) {
    const QString task = QStringLiteral("Please translate the weekly report for the team");
    const struct {
        const char* clipboard;
        bool kept;
    } cases[] = {
        {"please   TRANSLATE the weekly report for the team", false}, // equal to the task text
        {"the weekly report", false},                                 // 17 characters inside the task
        {"the team", true},                                           // shorter than 12
        {"an unrelated note", true},
    };
    for (const auto& c : cases) {
        ContextEngine engine;
        engine.insert(QString::fromUtf8(c.clipboard), ContextSource::clipboard, {}, kNow);
        const auto selection = engine.select({}, ContextRoute::command, task, std::nullopt, kNow);
        EXPECT_EQ(sources(selection).contains(ContextSource::clipboard), c.kept) << c.clipboard;
    }

    // History containing the whole excerpt stays; history inside the excerpt goes.
    ContextEngine engine;
    engine.insert(QStringLiteral("before the caret and much more"), ContextSource::currentWindowHistory,
                  scope("app", "1"), kNow);
    ContextSnapshot snapshot;
    snapshot.scope = scope("app", "1");
    snapshot.prefix = QStringLiteral("before the caret");
    EXPECT_TRUE(sources(engine.select(snapshot, ContextRoute::command, QString(), std::nullopt, kNow))
                    .contains(ContextSource::currentWindowHistory));
    snapshot.prefix = QStringLiteral("text written before the caret and much more, then some");
    EXPECT_FALSE(sources(engine.select(snapshot, ContextRoute::command, QString(), std::nullopt, kNow))
                     .contains(ContextSource::currentWindowHistory));
}

TEST(ContextSelectionTest, ClipboardIsSplitIntoSentences) {
    ContextEngine engine;
    engine.insert(QString::fromUtf8("\xE4\xBB\x8A\xE5\xA4\xA9\xE5\xBE\x88\xE5\xA5\xBD\xE3\x80\x82"
                                    "\xE6\x88\x91\xE4\xBB\xAC\xE8\xB5\xB0\xEF\xBC\x81"),
                  ContextSource::clipboard, {}, kNow);
    const auto selection = engine.select({}, ContextRoute::command, QString(), std::nullopt, kNow);
    ASSERT_EQ(selection.blocks.size(), 1);
    EXPECT_EQ(selection.blocks.first().text,
              QString::fromUtf8(
                  "\xE4\xBB\x8A\xE5\xA4\xA9\xE5\xBE\x88\xE5\xA5\xBD\n\xE6\x88\x91\xE4\xBB\xAC\xE8\xB5\xB0"));
}

TEST(ContextSelectionTest, BlocksComeInBlockOrderAndHistoryIsGroupedByWindow) {
    ContextEngine engine;
    engine.insert(QStringLiteral("delivered here"), ContextSource::currentWindowHistory, scope("app", "1"),
                  kNow);
    engine.insert(QStringLiteral("delivered in another window"), ContextSource::currentWindowHistory,
                  scope("app", "2"), kNow);
    engine.insert(QStringLiteral("delivered in another app"), ContextSource::currentWindowHistory,
                  scope("other", "1"), kNow.addSecs(-10));
    engine.insert(QStringLiteral("copied"), ContextSource::clipboard, {}, kNow);
    ContextSnapshot snapshot;
    snapshot.scope = scope("app", "1", "App");
    snapshot.prefix = QStringLiteral("typing");
    const auto selection = engine.select(snapshot, ContextRoute::compose, QString(), std::nullopt, kNow);
    EXPECT_EQ(sources(selection),
              (QList<ContextSource>{ContextSource::otherWindowHistory, ContextSource::clipboard,
                                    ContextSource::metadata, ContextSource::currentWindowHistory,
                                    ContextSource::currentField}));
    // Same application (0.65) ranks before another application (0.3).
    EXPECT_EQ(selection.blocks.first().text,
              QStringLiteral("delivered in another window\ndelivered in another app"));
    EXPECT_EQ(selection.route, ContextRoute::compose);
}

} // namespace
