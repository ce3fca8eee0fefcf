#include "DesktopRig.h"
#include "QtPrinters.h"
#include "RecordingHistory.h"
#include "ScriptedTranslator.h"
#include "core/async/VirtualClock.h"
#include "input/AXTargetResolverBackend.h"

#include <QCoreApplication>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace quill;
using namespace quill::e2e;

namespace {

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
const QString kEnglish = QStringLiteral("I want to eat an apple.");
const QString kRepairing = QStringLiteral("[inline-validation] repairing");
const QString kCompleted = QStringLiteral("[sentence-command] completed");

/// The sentence command in a field whose application reports its text late, as a browser's
/// accessibility tree trails its screen: what the field shows and what a read of it says differ for
/// `textLag`, changes reported included.
struct LaggingRoad {
    LaggingRoad() {
        rig.startSentenceCommand(translator, history);
        rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
    }

    /// The sentence, the gesture and the model's answer; the lag starts as the replacement does (a
    /// browser falls behind while keys stream in).
    void run(Nanoseconds textLag) {
        rig.type(kTyped);
        translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, 400ms);
        rig.doubleSpace();
        ASSERT_TRUE(rig.waitUntil([&] { return rig.engine->lastReplaceProgress().deleted > 0; }, 5s));
        rig.ax().application(rig.editor.pid).textLag = textLag;
        rig.wait(20s);
    }
    /// Every call to the editor takes `latency`, on the test's clock.
    void answerEveryCallIn(Nanoseconds latency) {
        rig.ax().setBlockingObserver([this](Nanoseconds blocked) { clock.pass(blocked); });
        rig.ax().application(rig.editor.pid).latency = latency;
    }
    /// What the field shows, whatever accessibility reports.
    [[nodiscard]] QString screen() { return rig.field().bufferText(sim::SimFocusedField::kDefaultBuffer); }
    [[nodiscard]] QJsonObject completed() {
        const auto lines = rig.logs.contexts(kCompleted);
        return lines.size() == 1 ? lines[0] : QJsonObject();
    }

    VirtualClock clock;
    ScriptedTranslator translator{clock};
    RecordingHistory history;
    DesktopRig rig{clock};
};

// Reads taken before the field's reports caught up show the sentence, or part of the English: none of
// them may lead to a key typed again. Once the reports catch up within the limit the run completes,
// read back; when they never do, the English is left as typed and the user is told it was not checked.
TEST(LaggingAccessibilityRoadTest, AStaleReadIsNeverRepairedAndCompletesOnlyOnceSettled) {
    const struct {
        const char* name;
        Nanoseconds lag;
        bool verified;
    } cases[] = {
        {"reports a little late", 150ms, true},
        {"reports far behind the screen", 900ms, true},
        {"reports key after key later than a settled field would", 3s, true},
        {"reports later than the read-back waits", 15s, false},
    };
    for (const auto& c : cases) {
        LaggingRoad t;
        t.run(c.lag);
        EXPECT_EQ(t.screen(), kEnglish + QLatin1Char(' ')) << c.name;
        EXPECT_EQ(t.rig.logs.count(kRepairing), 0) << c.name;
        const auto completed = t.completed();
        ASSERT_FALSE(completed.isEmpty()) << c.name;
        if (c.verified) {
            EXPECT_EQ(completed.value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"))
                << c.name;
            EXPECT_TRUE(completed.value(QStringLiteral("read_back")).toBool()) << c.name;
            EXPECT_EQ(t.rig.desktop.pasteboard().string(), QStringLiteral("earlier copy")) << c.name;
            EXPECT_TRUE(t.rig.toastLog->shown.isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(completed.value(QStringLiteral("delivery")).toString(), QStringLiteral("clipboard"))
            << c.name;
        EXPECT_EQ(completed.value(QStringLiteral("field_state")).toString(),
                  QStringLiteral("english_typed_unverified"))
            << c.name;
        EXPECT_EQ(t.rig.desktop.pasteboard().string(), kEnglish) << c.name;
        ASSERT_FALSE(t.rig.toastLog->shown.isEmpty()) << c.name;
        EXPECT_TRUE(t.rig.toastLog->shown.back().secondaryText.value_or(QString()).startsWith(
            QStringLiteral("英文已写入，未能核对")))
            << c.name;
    }
}

// An application slow to answer each read (a browser with a long text) is read back as often as any
// other: the reads start a fixed interval apart, and the read-back settles within the settle span and
// the reads it takes, not a pause after every answer.
TEST(LaggingAccessibilityRoadTest, AFieldSlowToAnswerSettlesItsReadBackInTheSettleSpan) {
    LaggingRoad t;
    std::optional<Nanoseconds> typed;
    std::optional<Nanoseconds> ended;
    t.rig.logs.onMessage = [&](const QString& message) {
        if (message == QLatin1String("realtime replace")) {
            typed = t.clock.uptime();
        } else if (message == kCompleted) {
            ended = t.clock.uptime();
        }
    };
    t.rig.type(kTyped);
    t.translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, 400ms);
    t.rig.doubleSpace();
    ASSERT_TRUE(t.rig.waitUntil([&] { return t.rig.engine->lastReplaceProgress().deleted > 0; }, 5s));
    t.answerEveryCallIn(4ms);
    t.rig.wait(10s);
    EXPECT_TRUE(t.completed().value(QStringLiteral("read_back")).toBool());
    ASSERT_TRUE(typed && ended);
    EXPECT_LT(*ended - *typed, 190ms) << "reads waited out a pause after each answer";
}

// The request does not wait for the feedback's read of a field slow to answer: it goes out as the
// trigger spaces settle, and the marks follow once the read found the field unchanged.
TEST(LaggingAccessibilityRoadTest, TheRequestGoesOutWhileASlowFieldIsReadForTheFeedback) {
    LaggingRoad t;
    std::optional<Nanoseconds> settled;
    t.rig.logs.onMessage = [&](const QString& message) {
        if (message == QLatin1String("[sentence-command] trigger space settled")) {
            settled = t.clock.uptime();
        }
    };
    t.answerEveryCallIn(10ms);
    t.rig.type(kTyped);
    t.translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, 400ms);
    t.rig.doubleSpace();
    t.rig.wait(10s);
    EXPECT_TRUE(t.completed().value(QStringLiteral("read_back")).toBool());
    EXPECT_EQ(t.screen(), kEnglish + QLatin1Char(' '));
    ASSERT_TRUE(settled);
    ASSERT_EQ(t.translator.requestedAt.size(), 1);
    // Each call takes 10 ms: the command's few reads of the window and application come before the
    // request, the feedback's read of the field (fifteen calls) does not.
    EXPECT_LT(t.translator.requestedAt.front() - *settled, 150ms)
        << "the request waited for the field's read";
}

// A character the application showed wrong is still repaired when its reports trail the screen: the
// repair waits for a settled read, erases only the differing end and never doubles what arrived.
TEST(LaggingAccessibilityRoadTest, ACharacterShownWrongIsRepairedFromASettledReadOnly) {
    for (const auto lag : {0ms, 300ms, 900ms}) {
        LaggingRoad t;
        t.rig.field().misread(QStringLiteral("t"), QStringLiteral("r"), 1);
        t.run(lag);
        EXPECT_EQ(t.screen(), kEnglish + QLatin1Char(' ')) << lag.count() << " ms";
        EXPECT_EQ(t.rig.logs.count(kRepairing), 1) << lag.count() << " ms";
        const auto completed = t.completed();
        EXPECT_TRUE(completed.value(QStringLiteral("read_back")).toBool()) << lag.count() << " ms";
        EXPECT_EQ(t.rig.desktop.pasteboard().string(), QStringLiteral("earlier copy")) << lag.count();
    }
}

// Reads that only wait for the field to settle take its caret alone, which a selection ending there does
// not move. A selection the user makes while the spaces settle, or once the English has landed and shows
// a character wrong, is never typed over: the keys that would erase it ask for it first.
TEST(LaggingAccessibilityRoadTest, ASelectionMadeWhileTheFieldSettlesIsNeverTypedOver) {
    const QString misread = QString(kEnglish).replace(kEnglish.indexOf(u't'), 1, u'r') + QLatin1Char(' ');
    const struct {
        const char* name;
        QString selectWhenShown; ///< the field's text when the user selects its last six characters
    } cases[] = {{"while the spaces settle", kTyped + QLatin1Char(' ')}, {"before the repair", misread}};
    for (const auto& c : cases) {
        LaggingRoad t;
        t.rig.field().misread(QStringLiteral("t"), QStringLiteral("r"), 1);
        t.rig.type(kTyped);
        t.translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, 400ms);
        t.rig.doubleSpace();
        ASSERT_TRUE(t.rig.waitUntil([&] { return t.screen() == c.selectWhenShown; }, 5s, 1ms)) << c.name;
        t.rig.field().select(c.selectWhenShown.size() - 6, 6);
        t.rig.wait(20s);

        EXPECT_EQ(t.screen(), c.selectWhenShown) << c.name;
        EXPECT_EQ(t.rig.field().selectionLength(), 6) << c.name;
        EXPECT_EQ(t.rig.logs.count(kRepairing), 0) << c.name;
        EXPECT_NE(t.completed().value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"))
            << c.name;
    }
}

// A field that dropped a backspace shows a letter of the sentence before the whole English: no state on
// the way to the English holds that, so the settled read is repaired. A character shown wrong again
// after the repair is told as the field shows it, not as "not checked".
TEST(LaggingAccessibilityRoadTest, AFieldThatSettlesOnOtherTextIsRepairedOrToldAsItReads) {
    {
        LaggingRoad t;
        t.rig.type(kTyped);
        t.translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, 400ms);
        t.rig.doubleSpace();
        ASSERT_TRUE(t.rig.waitUntil(
            [&] {
                const auto& progress = t.rig.engine->lastReplaceProgress();
                return progress.toDelete > 0 && progress.deleted == progress.toDelete && progress.typed == 0;
            },
            5s, 1ms));
        ASSERT_TRUE(t.screen().isEmpty());
        t.rig.field().setText(QStringLiteral("w"));
        t.rig.wait(20s);
        EXPECT_EQ(t.screen(), kEnglish + QLatin1Char(' '));
        EXPECT_EQ(t.rig.logs.count(kRepairing), 1);
        EXPECT_EQ(t.completed().value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
    }
    {
        LaggingRoad t;
        t.rig.field().misread(QStringLiteral("t"), QStringLiteral("r"), -1);
        t.run(300ms);
        const QString shown = QString(kEnglish).replace(u't', u'r') + QLatin1Char(' ');
        EXPECT_EQ(t.screen(), shown);
        const auto completed = t.completed();
        EXPECT_EQ(completed.value(QStringLiteral("delivery")).toString(), QStringLiteral("clipboard"));
        EXPECT_EQ(completed.value(QStringLiteral("field_state")).toString(),
                  QStringLiteral("field_reads_otherwise"));
        ASSERT_FALSE(t.rig.toastLog->shown.isEmpty());
        EXPECT_TRUE(
            t.rig.toastLog->shown.back().secondaryText.value_or(QString()).startsWith(shown.trimmed()));
    }
}

// The field reads the English before the caret, but the text after the caret is no longer what it was
// (the English arrived twice, a caret reported behind the text): never "completed, read back".
TEST(LaggingAccessibilityRoadTest, TheRestOfTheFieldChangedIsNotAVerifiedResult) {
    LaggingRoad t;
    t.rig.type(kTyped);
    t.translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, 400ms);
    t.rig.doubleSpace();
    ASSERT_TRUE(t.rig.waitUntil(
        [&] {
            return t.rig.engine->lastReplaceProgress().typed == t.rig.engine->lastReplaceProgress().toType &&
                   t.rig.engine->lastReplaceProgress().toType > 0;
        },
        5s, 1ms));
    const QString shown = t.screen();
    t.rig.field().setText(shown + kEnglish, shown.size());
    t.rig.wait(20s);
    EXPECT_EQ(t.rig.logs.count(kRepairing), 0);
    EXPECT_EQ(t.completed().value(QStringLiteral("delivery")).toString(), QStringLiteral("clipboard"));
    EXPECT_EQ(t.rig.desktop.pasteboard().string(), kEnglish);
}

/// An application whose accessibility hangs: every call the target resolver makes to it blocks until
/// released (at most 10 s of real time).
class HungApplication final : public AXTargetResolverBackend {
public:
    void prewarmRole(std::int32_t) override { block(); }
    bool focusedElementAvailable(std::int32_t) override { return block(); }
    std::optional<bool> booleanAttribute(std::int32_t, const QString&) override { return block(); }
    bool isAttributeSettable(std::int32_t, const QString&) override { return block(); }
    bool setBooleanAttribute(std::int32_t, const QString&, bool) override { return block(); }

    void release() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    bool block() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 10s, [this] { return m_released; });
        return false;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

// The field cannot be read and its application's accessibility hangs while the command prepares it: the
// command still ends in time. The application is on the bus but tells nothing of its focus: no key is
// typed there, nothing is sent, and the user is told.
TEST(HungAccessibilityRoadTest, APreparationTheApplicationNeverAnswersStillEndsTheCommand) {
    VirtualClock clock;
    ScriptedTranslator translator{clock};
    RecordingHistory history;
    DesktopRig rig{clock};
    HungApplication application;
    AXTargetResolver resolver{application, rig.logger, clock}; // calls on a thread, as the application has it
    rig.commandResolver = &resolver;
    rig.startSentenceCommand(translator, history);
    // Hung for every caller: the desktop's own reads of it time out too.
    rig.ax().application(rig.editor.pid).readability = sim::SimAccessibility::Readability::never;
    rig.ax().application(rig.editor.pid).latency = 10s;

    rig.type(kTyped);
    translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, 300ms);
    rig.doubleSpace();
    const QString refused = QStringLiteral("[text-probe] unavailable");
    const bool ended = rig.waitUntil([&] { return rig.logs.count(refused) == 1; }, 5s);
    application.release();
    rig.shutDown();
    ASSERT_TRUE(ended);
    EXPECT_EQ(rig.logs.contexts(refused).front().value(QStringLiteral("reason")).toString(),
              QStringLiteral("focus_unread"));
    EXPECT_EQ(rig.field().text(), kTyped + QLatin1Char(' '));
    EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), 0);
    EXPECT_TRUE(translator.requests.isEmpty());
    EXPECT_EQ(rig.logs.count(kCompleted), 0);
    EXPECT_TRUE(rig.toastLog->titles().contains(QStringLiteral("未找到输入框，未输入")));
}

/// The desktop while one application hangs: the target resolver's calls to it block until released (at
/// most 10 s of real time); calls to any other go to the simulated desktop, on the main thread it lives
/// on.
class OneHungApplication final : public AXTargetResolverBackend {
public:
    OneHungApplication(AXTargetResolverBackend& desktop, std::int32_t hungProcessID)
        : m_desktop(desktop)
        , m_hungProcessID(hungProcessID) {}

    void prewarmRole(std::int32_t pid) override {
        (void)answer(pid, [&] {
            m_desktop.prewarmRole(pid);
            return true;
        });
    }
    bool focusedElementAvailable(std::int32_t pid) override {
        return answer(pid, [&] { return m_desktop.focusedElementAvailable(pid); });
    }
    std::optional<bool> booleanAttribute(std::int32_t pid, const QString& name) override {
        return answer(pid, [&] { return m_desktop.booleanAttribute(pid, name); });
    }
    bool isAttributeSettable(std::int32_t pid, const QString& name) override {
        return answer(pid, [&] { return m_desktop.isAttributeSettable(pid, name); });
    }
    bool setBooleanAttribute(std::int32_t pid, const QString& name, bool value) override {
        return answer(pid, [&] { return m_desktop.setBooleanAttribute(pid, name, value); });
    }

    [[nodiscard]] bool waitUntilHung(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_hung; });
    }
    void release() {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    template <typename Call> auto answer(std::int32_t pid, Call call) -> decltype(call()) {
        if (pid == m_hungProcessID) {
            std::unique_lock lock(m_mutex);
            m_hung = true;
            m_changed.notify_all();
            m_changed.wait_for(lock, 10s, [this] { return m_released; });
            return {};
        }
        decltype(call()) result{};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { result = call(); }, Qt::BlockingQueuedConnection);
        return result;
    }

    AXTargetResolverBackend& m_desktop;
    std::int32_t m_hungProcessID;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hung = false;
    bool m_released = false;
};

// An application the user typed in before hangs with a call of ours to it under way; the user converts
// in another field, one that can be read only once prepared: its preparation does not wait behind the
// hung call, and the sentence is replaced from what the field reads, not typed blind.
TEST(HungAccessibilityRoadTest, AnotherApplicationThatHangsDoesNotHoldUpThePreparation) {
    VirtualClock clock;
    ScriptedTranslator translator{clock};
    RecordingHistory history;
    DesktopRig rig{clock};
    const auto writer =
        rig.desktop.launch(QStringLiteral("org.libreoffice.LibreOffice"), QStringLiteral("LibreOffice"));
    OneHungApplication desktop{rig.resolverBackend, static_cast<std::int32_t>(writer.pid)};
    AXTargetResolver resolver{desktop, rig.logger, clock}; // calls on threads, as the application has it
    rig.commandResolver = &resolver;
    rig.startSentenceCommand(translator, history);
    resolver.prewarm({static_cast<std::int32_t>(writer.pid), writer.bundleIdentifier, 1.0});
    ASSERT_TRUE(desktop.waitUntilHung(5s));
    rig.ax().application(rig.editor.pid).readability = sim::SimAccessibility::Readability::afterRolePrewarm;

    rig.type(kTyped);
    translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, 300ms);
    rig.doubleSpace();
    // Past the wait for the gesture's spaces (0.3 s), with the preparation's first call under way and
    // its limit still ahead; then time stands still: no call of it may wait for the hung one.
    rig.wait(600ms);
    const bool prepared = rig.runUntil(
        [&] { return rig.logs.count(QStringLiteral("[ax-resolver] target available")) == 1; }, 5s);
    const bool ended = prepared && rig.waitUntil([&] { return rig.logs.count(kCompleted) == 1; }, 10s);
    desktop.release();
    rig.shutDown();
    ASSERT_TRUE(prepared);
    ASSERT_TRUE(ended);
    EXPECT_EQ(rig.field().text(), kEnglish + QLatin1Char(' '));
    const auto sources = rig.logs.contexts(QStringLiteral("[text-probe] available"));
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources.front().value(QStringLiteral("source")).toString(),
              QStringLiteral("accessibility_after_preparation"));
    EXPECT_EQ(rig.logs.count(QStringLiteral("[ax-resolver] no answer in time")), 0);
}

} // namespace
