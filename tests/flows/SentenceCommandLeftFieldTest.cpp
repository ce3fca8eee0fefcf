#include "QtPrinters.h"
#include "WordFlowRig.h"
#include "core/async/VirtualClock.h"
#include "flows/SentenceCommandEnds.h"
#include "settings/AppSettings.h"

#include <QJsonObject>
#include <gtest/gtest.h>

using namespace quill;
using namespace quill::e2e;

namespace {

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
const QString kEnglish = QStringLiteral("I want to eat an apple.");
/// How soon after the click the user is told of the field they left.
constexpr Nanoseconds kToldWithin = 1500ms;

/// A desktop that paces our keys by the field: the keys of the replacement still on their way when the
/// user clicks into the window's other field are withheld there, and never reach either field.
class SentenceCommandLeftFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.keyPoster.numberPresses();
        rig.start();
        rig.logs.onMessage = [this](const QString& message) {
            timedLog << QStringLiteral("%1 ms %2").arg(ms(clock.uptime())).arg(message);
        };
        field = rig.ax().textField(rig.editor.pid);
        other = rig.ax().addTextField(rig.editor.pid);
        rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
    }
    void gesture() {
        rig.type(kTyped);
        rig.commandModel.answerOk(kEnglish, {}, 200ms);
        rig.doubleSpace();
    }
    /// From press `press` on, the desktop holds our keys; true once `more` of them are on their way.
    [[nodiscard]] bool holdAfter(std::uint64_t press, std::uint64_t more) {
        rig.keyPoster.holdAfter(press);
        return rig.waitUntil([&] { return rig.keyPoster.lastPress() >= press + more; }, 2s, 1ms);
    }
    /// The click into the other field; its time.
    Nanoseconds clickAway() {
        rig.ax().setFocusedElement(rig.editor.pid, other);
        rig.desktop.keyboard().click();
        return clock.uptime();
    }
    [[nodiscard]] QString textOf(sim::SimAccessibility::ElementID id) { return rig.ax().text(id); }
    [[nodiscard]] int endLines() const {
        int count = 0;
        for (const auto& line : SentenceCommandEnds::all()) {
            count += rig.logs.count(line.text());
        }
        return count;
    }
    /// Everything the toasts said.
    [[nodiscard]] QString told() const {
        QString words;
        for (const auto& toast : rig.toastLog->shown) {
            words += toast.title + u'\n' + toast.subtitle.value_or(QString()) + u'\n' +
                     toast.secondaryText.value_or(QString()) + u'\n';
        }
        return words;
    }
    /// The command ended within `kToldWithin` of `clickedAt`, its end and its toast naming what the field
    /// holds: `held`, with state `state`; none of its keys went to the other field, which holds `typed`.
    void expectToldAtOnce(Nanoseconds clickedAt, const QString& held, const QString& state,
                          const QString& typed = {}) {
        const bool ended =
            rig.waitUntil([&] { return endLines() > 0; }, clickedAt + kToldWithin - clock.uptime(), 1ms);
        if (!ended) {
            rig.wait(8s); // to show when it ended
        }
        ASSERT_TRUE(ended) << "no end within " << ms(kToldWithin) << " ms of the click at " << ms(clickedAt)
                           << " ms:\n"
                           << timedLog.join(u'\n').toStdString();
        const auto ends = rig.logs.contexts(SentenceCommandEnds::kCompleted.text());
        ASSERT_EQ(ends.size(), 1) << rig.logs.messages().join(u'\n').toStdString();
        EXPECT_EQ(ends[0].value(QStringLiteral("field_state")).toString(), state);
        EXPECT_EQ(textOf(field), held);
        const bool partEnglish = state == QLatin1String("english_partly_typed");
        EXPECT_TRUE(told().contains(partEnglish ? QStringLiteral("英文只写入了一部分") : held.trimmed()))
            << "field: " << held.toStdString() << "\ntold: " << told().toStdString();
        EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
        EXPECT_EQ(textOf(other), typed);
    }

    [[nodiscard]] static qint64 ms(Nanoseconds time) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
    }

    /// Every message with its time.
    QStringList timedLog;
    VirtualClock clock;
    WordFlowRig rig{clock};
    sim::SimAccessibility::ElementID field = 0;
    sim::SimAccessibility::ElementID other = 0;
};

// The desktop held the rest of the replacement's keys when the user clicked away, and withheld them: the
// field holds only what went out before. The word comes at once, naming that, not after a wait for keys
// that were counted when posted and will never show.
TEST_F(SentenceCommandLeftFieldTest, KeysWithheldAfterTheClickAreNotWaitedFor) {
    struct Case {
        const char* name;
        /// The press the desktop holds keys after, once the run reached the moment to cut.
        std::function<std::optional<std::uint64_t>()> cut;
        QString state;
    };
    const QString sentence = kTyped + u' ';
    auto& engine = *rig.engine;
    const Case cases[] = {
        // The sentence's backspaces go out together: five of them pass, the rest are held.
        {"during the erase",
         [&]() -> std::optional<std::uint64_t> {
             const bool answered = rig.logs.contains(QStringLiteral("[latency] response_completed"));
             return answered && textOf(field) == sentence ? std::optional(rig.keyPoster.lastPress() + 5)
                                                          : std::nullopt;
         },
         QStringLiteral("sentence_partly_deleted")},
        {"during the English",
         [&]() -> std::optional<std::uint64_t> {
             return engine.lastReplaceProgress().typed >= 3 ? std::optional(rig.keyPoster.lastPress())
                                                            : std::nullopt;
         },
         QStringLiteral("english_partly_typed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.ax().setFocusedElement(rig.editor.pid, field);
        rig.field().setText(QString());
        rig.keyPoster.holdAfter(UINT64_MAX);
        rig.wait(1s);
        rig.logs.clear();
        rig.toastLog->shown.clear();

        gesture();
        std::optional<std::uint64_t> cut;
        ASSERT_TRUE(rig.waitUntil([&] { return (cut = c.cut()).has_value(); }, 3s, 1ms));
        ASSERT_TRUE(holdAfter(*cut, 3));
        const QString held = textOf(field);
        const auto clickedAt = clickAway();
        // The desktop finds the focus moved: what it still held goes nowhere.
        rig.keyPoster.letOut(rig.keyPoster.lastPress());
        ASSERT_FALSE(rig.keyPoster.withheld().empty());
        EXPECT_NO_FATAL_FAILURE(expectToldAtOnce(clickedAt, held, c.state));
        rig.wait(8s);
        EXPECT_EQ(endLines(), 1);
    }
}

// The user clicked away while the desktop still held keys of the run, and at once converts a new sentence
// in the other field, whose keys the desktop holds in turn. Once the run's own keys are done (withheld),
// the user is told of the field they left: the next command's keys are not this field's to wait for.
TEST_F(SentenceCommandLeftFieldTest, TheNextCommandsKeysDoNotHoldUpTheWordAboutTheFieldLeft) {
    gesture();
    ASSERT_TRUE(rig.waitUntil([&] { return rig.engine->lastReplaceProgress().typed >= 3; }, 3s, 1ms));
    ASSERT_TRUE(holdAfter(rig.keyPoster.lastPress(), 3));
    const QString held = textOf(field);
    const auto clickedAt = clickAway();
    rig.wait(20ms);
    const std::uint64_t ours = rig.keyPoster.lastPress();

    rig.type(QStringLiteral("wo"));
    rig.commandModel.answerOk(kEnglish, {}, 1s);
    rig.doubleSpace();
    ASSERT_TRUE(rig.waitUntil([&] { return rig.keyPoster.lastPress() > ours; }, 1s, 1ms))
        << "the next command posted no key";
    ASSERT_EQ(endLines(), 0) << rig.logs.messages().join(u'\n').toStdString();
    rig.keyPoster.letOut(ours);
    ASSERT_LT(rig.keyPoster.lastPressHandled(), rig.keyPoster.lastPress()) << "the next command's keys went";
    ASSERT_NO_FATAL_FAILURE(
        expectToldAtOnce(clickedAt, held, QStringLiteral("english_partly_typed"), QStringLiteral("wo ")));
}

// The user clicked away while keys of the run were still on their way, and at once converts a word in the
// other field: its replacement begins before the desktop withholds the run's keys. The keys the run lost are
// still taken back from what it counted, and the user is told at once.
TEST_F(SentenceCommandLeftFieldTest, AWordConvertedInTheOtherFieldMeanwhileDoesNotHoldUpTheWord) {
    rig.flows.useWordGesture();
    ASSERT_TRUE(
        rig.settingsStore.update([](AppSettings& s) { s.realtimeFeedbackMode = RealtimeFeedbackMode::toast; })
            .ok());
    rig.type(kTyped);
    rig.commandModel.answerOk(kEnglish, {}, 200ms);
    for (int space = 0; space < 3; ++space) {
        rig.desktop.keyboard().press(keys::kSpace);
        rig.wait(80ms);
    }
    ASSERT_TRUE(rig.waitUntil([&] { return rig.engine->lastReplaceProgress().typed >= 3; }, 3s, 1ms))
        << rig.logs.messages().join(u'\n').toStdString();
    ASSERT_TRUE(holdAfter(rig.keyPoster.lastPress(), 3));
    const QString held = textOf(field);
    const auto run = rig.engine->lastReplaceProgress().replacement;
    const auto clickedAt = clickAway();
    rig.wait(20ms);
    const std::uint64_t ours = rig.keyPoster.lastPress();

    rig.realtimeModel.answerOk(QStringLiteral("Hello"), 100ms);
    rig.type(QStringLiteral("nihao"));
    rig.doubleSpace();
    ASSERT_TRUE(rig.waitUntil([&] { return rig.engine->lastReplaceProgress().replacement != run; }, 1s, 1ms))
        << "no word converted";
    rig.keyPoster.letOut(ours);
    ASSERT_NO_FATAL_FAILURE(
        expectToldAtOnce(clickedAt, held, QStringLiteral("english_partly_typed"), QStringLiteral("nihao  ")));
}

} // namespace
