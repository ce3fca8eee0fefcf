/*
 * Types a sentence and a double space into a simulated field, lets a loopback model answer, then
 * checks what the field, toasts, history and clipboard hold. The base fixture owns the virtual
 * clock and the rig; derived fixtures add parameters or settings. A test arranges the reply and
 * the state of the desktop first, makes the gesture, then mixes two ways of waiting: rig.wait
 * moves virtual time for timers, while awaitReply and awaitLog run the network until a log message
 * appears. Log contexts settle what the field's text cannot show, such as whether the English was
 * read back.
 */
#include "QtPrinters.h"
#include "ServiceRig.h"
#include "core/async/VirtualClock.h"
#include "flows/LoadingLeftoverCleanup.h"
#include "platform/AXAttribute.h"
#include "stub-service/DialectReplies.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace quill;
using namespace quill::e2e;

namespace {

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
const QString kEnglish = QStringLiteral("I want to eat an apple.");
const QString kInterpreted = QStringLiteral("我想吃苹果");

/// The sentence command from the physical keyboard to the field, through the real client and a
/// loopback model; virtual time stands still while the network is waited for.
class SentenceCommandRoadTest : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so a machine where the stubs cannot
    // listen reports a skip and not a failure. It returns from this function alone: a derived
    // SetUp that calls this one goes on with its own lines.
    void SetUp() override {
        if (!rig.isReady()) {
            GTEST_SKIP() << "the loopback stubs could not start";
        }
    }

    // Sets the reply before the gesture is made. Tests that expect no request call it too, so an
    // empty request list there comes from the command holding back and not from a model with
    // nothing to say.
    void answerTranslation() {
        rig.answer(QStringLiteral("ok"), QStringLiteral("pinyin"), kEnglish, kInterpreted);
    }
    // Leaves no pause after the second space, so the caller has to let virtual time pass before
    // the command can get anywhere.
    void typeAndGesture(const QString& text = kTyped) {
        rig.type(text);
        rig.doubleSpace();
    }
    /// Waits for the model's answer over the loopback network, then lets `after` pass.
    void awaitReply(Nanoseconds after = 5s) {
        // A failed ASSERT in a helper leaves the helper only. The calling test runs on with the
        // failure recorded, so expectations after it may fail as a consequence.
        ASSERT_TRUE(rig.runUntil([this] {
            return rig.logs.contains(QStringLiteral("[latency] response_completed"));
        })) << "no answer in time";
        // The default five seconds cover erasing the loading, typing the English and reading it
        // back. A test that has to catch a short-lived state passes 0s and looks for it itself.
        rig.wait(after);
    }
    /// Runs the network until the command has logged `message`.
    void awaitLog(const QString& message) {
        // Virtual time does not move here, so a message that depends on a later timer needs a
        // rig.wait before this call.
        ASSERT_TRUE(rig.runUntil([&] { return rig.logs.contains(message); })) << message.toStdString();
    }
    // Keeps the rows' translations alone, so one comparison with a one-element list checks the row
    // count and the text together, including the bracketed markers stored for unchanged,
    // untranslated and failed sentences.
    [[nodiscard]] QStringList historyTranslations() {
        QStringList out;
        for (const auto& row : rig.historyRows()) {
            out << row.translation;
        }
        return out;
    }

    // Declared before the rig, which is built on a reference to it: members are destroyed in
    // reverse order, so the clock is still there while the rig shuts down.
    VirtualClock clock;
    ServiceRig rig{clock};
};

// `hosted` chooses the service the request goes to, and with it which of the two stubs must have
// stayed silent; `name` becomes the test's suffix.
struct RouteCase {
    const char* name;
    bool hosted;
};

class TypedPinyinRoadTest : public SentenceCommandRoadTest,
                            public ::testing::WithParamInterface<RouteCase> {};

// Both routes must leave the same field, history row and absence of a toast. They part in the
// accounting: the hosted route ends with one settlement, the custom one with a single chat request
// and nothing at the hosted stub.
TEST_P(TypedPinyinRoadTest, FieldReadsTheEnglishWithOneTrailingSpace) {
    if (GetParam().hosted) {
        rig.useHostedService();
    }
    answerTranslation();
    typeAndGesture();
    // Lets the trigger space settle and the request go out on virtual timers; awaitReply by itself
    // moves the network and not these timers.
    rig.wait(1s);
    awaitReply();
    awaitLog(QStringLiteral("[sentence-command] completed"));

    // Two spaces were pressed, yet one remains after the English.
    EXPECT_EQ(rig.field().text(), kEnglish + QLatin1Char(' '));
    const auto rows = rig.historyRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].original, kTyped);
    EXPECT_EQ(rows[0].translation, kEnglish);
    EXPECT_EQ(rows[0].appBundleID, rig.editor.bundleIdentifier);
    EXPECT_FALSE(rig.visibleToast());
    if (GetParam().hosted) {
        const auto settlements = rig.hostedService->settlements();
        ASSERT_EQ(settlements.size(), 1);
        // The second member of a settlement is its outcome: "confirm" for English that reached the
        // field, where the focus test further down expects "cancel".
        EXPECT_EQ(settlements.begin()->second, QStringLiteral("confirm"));
        EXPECT_TRUE(rig.custom.requests().isEmpty());
    } else {
        EXPECT_EQ(rig.custom.requests(stub::StubService::kOpenAIChat).size(), 1);
        EXPECT_TRUE(rig.hosted.requests().isEmpty()); // nothing to settle on a custom preset
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, TypedPinyinRoadTest,
                         ::testing::Values(RouteCase{"custom", false}, RouteCase{"hosted", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Settling takes two reads that agree, so the second attempt is the earliest that can succeed.
// Attempt 2 with 2 stable reads means that the very first read already had the final text, full
// stop included.
TEST_F(SentenceCommandRoadTest, InputMethodSentenceEndingInAFullStopSettlesOnTheSecondRead) {
    rig.desktop.inputSources().setCurrent(sim::SimInputSources::pinyinInputMethod());
    // The current source is an input method and not a plain layout, so the gesture is allowed for
    // any source before the keys are pressed.
    rig.tap.setDoubleSpaceAnyInputSource(true);
    rig.answer(QStringLiteral("ok"), QStringLiteral("chinese"), kEnglish, kInterpreted);
    // The sentence comes with one key press: the field goes from empty to six characters at once,
    // unlike the letter by letter typing of the other tests.
    rig.commit(QStringLiteral("我想吃苹果。"));
    rig.doubleSpace();
    rig.wait(1s);
    awaitReply();
    awaitLog(QStringLiteral("[sentence-command] completed"));

    const auto settled = rig.logs.contexts(QStringLiteral("[sentence-command] trigger space settled"));
    ASSERT_EQ(settled.size(), 1);
    EXPECT_EQ(settled[0].value(QStringLiteral("attempt")).toInt(), 2);
    EXPECT_EQ(settled[0].value(QStringLiteral("stable_reads")).toInt(), 2);
    EXPECT_LT(settled[0].value(QStringLiteral("elapsed_ms")).toInt(), 300); // before the deadline
    EXPECT_EQ(rig.field().text(), kEnglish + QLatin1Char(' '));
    EXPECT_EQ(historyTranslations(), QStringList{kEnglish});
}

TEST_F(SentenceCommandRoadTest, UnchangedSentenceShowsTheSuccessMarkForAMomentThenErasesIt) {
    const QString sentence = QStringLiteral("I like apples.");
    rig.answer(QStringLiteral("unchanged"), QStringLiteral("english"), sentence);
    typeAndGesture(sentence);
    rig.wait(1s);
    // No time may pass after the answer: the success mark stays for about a second, and the
    // default five seconds would carry the test beyond it.
    awaitReply(0s);

    ASSERT_TRUE(rig.waitUntil([this] { return rig.field().text().endsWith(QStringLiteral("✓")); }, 3s));
    const auto shown = clock.uptime();
    ASSERT_TRUE(rig.waitUntil([this] { return !rig.field().text().endsWith(QStringLiteral("✓")); }, 3s));
    // Both moments are found by polling, so the measured span can differ from the real one by a
    // polling step. The window from 800 to 1200 ms leaves room for that around one second.
    EXPECT_GE(clock.uptime() - shown, 800ms);
    EXPECT_LT(clock.uptime() - shown, 1200ms);
    rig.wait(2s);
    EXPECT_EQ(rig.field().text(), sentence + QLatin1Char(' '));
    // An unchanged sentence still gets its history row, with a marker in place of a translation.
    EXPECT_EQ(historyTranslations(), QStringList{QStringLiteral("(无需修改)")});
    EXPECT_TRUE(rig.toastLog->shown.isEmpty());
}

// Custom loading and success texts holding a no-break space: the field reads it back as a space, and
// the marks are still known as ours, erased and followed by the English or the plain sentence.
class NoBreakMarksRoadTest : public SentenceCommandRoadTest {
protected:
    // The base runs first, then the texts are stored before any key is pressed, so the command
    // finds them when it starts its loading.
    void SetUp() override {
        SentenceCommandRoadTest::SetUp();
        ASSERT_TRUE(rig.settingsStore
                        .update([this](AppSettings& s) {
                            s.customInlineFeedbackEnabled = true;
                            s.customInlineLoadingText =
                                QStringLiteral("稍") + kNoBreak + QStringLiteral("等");
                            s.customInlineSuccessText =
                                QStringLiteral("好") + kNoBreak + QStringLiteral("了");
                        })
                        .ok());
        // Makes sure that saving kept the no-break space. Had the store turned it into a plain
        // space, both tests would pass without trying what they are for.
        ASSERT_EQ(rig.settingsStore.settings().customInlineLoadingText.count(kNoBreak), 1);
    }
    // A member, so that the settings lambda and the tests' own lambdas reach it through `this`.
    const QChar kNoBreak{0x00A0};
};

TEST_F(NoBreakMarksRoadTest, TheLoadingMarkIsErasedAndTheEnglishTyped) {
    answerTranslation();
    typeAndGesture();
    // The typed pinyin holds plain spaces only, so a no-break space in the field can come from
    // nothing but the loading mark.
    ASSERT_TRUE(rig.waitUntil([this] { return rig.field().text().contains(kNoBreak); }, 3s));
    rig.wait(1s); // the whole mark typed, held and erased at least once before the answer is taken
    awaitReply();
    awaitLog(QStringLiteral("[sentence-command] completed"));
    EXPECT_EQ(rig.field().text(), kEnglish + QLatin1Char(' '));
    const auto completed = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
    ASSERT_EQ(completed.size(), 1);
    // The right text in the field is not proof enough: English that was typed but could not be
    // checked looks the same there and is logged with the delivery "clipboard".
    EXPECT_NE(completed[0].value(QStringLiteral("delivery")).toString(), QStringLiteral("clipboard"));
}

TEST_F(NoBreakMarksRoadTest, TheSuccessMarkIsShownThenErased) {
    const QString sentence = QStringLiteral("I like apples.");
    rig.answer(QStringLiteral("unchanged"), QStringLiteral("english"), sentence);
    typeAndGesture(sentence);
    rig.wait(1s);
    awaitReply(0s);
    // The first character of the mark is enough to follow it, as the sentence itself has no
    // Chinese in it.
    ASSERT_TRUE(rig.waitUntil([this] { return rig.field().text().contains(QStringLiteral("好")); }, 3s));
    ASSERT_TRUE(rig.waitUntil([this] { return !rig.field().text().contains(QStringLiteral("好")); }, 3s));
    rig.wait(2s);
    EXPECT_EQ(rig.field().text(), sentence + QLatin1Char(' '));
}

// The model declines to translate, so the pinyin must stand as typed with one space after it, and
// the history row carries a marker instead of English.
TEST_F(SentenceCommandRoadTest, AbstainErasesTheLoadingAndSaysWhy) {
    rig.answer(QStringLiteral("abstain"), QStringLiteral("uncertain"), QString());
    typeAndGesture();
    rig.wait(1s);
    awaitReply();

    EXPECT_EQ(rig.field().text(), kTyped + QLatin1Char(' '));
    EXPECT_EQ(historyTranslations(), QStringList{QStringLiteral("(未翻译)")});
    const auto abstained = rig.logs.contexts(QStringLiteral("[sentence-command] abstained"));
    ASSERT_EQ(abstained.size(), 1);
    // The toast's title has to match the logged reason, whichever it is: "ambiguous_pinyin" goes
    // with the title about several meanings, another reason with the one about an unreliable
    // result.
    const bool ambiguous =
        abstained[0].value(QStringLiteral("reason")).toString() == QStringLiteral("ambiguous_pinyin");
    ASSERT_EQ(rig.toastLog->shown.size(), 1);
    EXPECT_EQ(rig.toastLog->shown[0].title,
              ambiguous ? QStringLiteral("这段拼音可能有多种意思") : QStringLiteral("生成结果不够可靠"));
}

// `timesOut` chooses between a reply held back for longer than the client waits and an immediate
// HTTP 500.
struct FailureCase {
    const char* name;
    bool timesOut;
};

class ModelFailureRoadTest : public SentenceCommandRoadTest,
                             public ::testing::WithParamInterface<FailureCase> {};

// Either failure must end alike for the user: loading erased, pinyin kept, one toast, and one
// history row that repeats the toast's subtitle.
TEST_P(ModelFailureRoadTest, FailureToastAndErrorRow) {
    answerTranslation();
    if (GetParam().timesOut) {
        // The 60 s delay lies well beyond the 21 s that the test lets pass, so the client gives up
        // first and the body of this reply does not matter.
        rig.custom.enqueue(stub::StubService::kOpenAIChat,
                           stub::StubReply::json(stub::openAIChatBody(QStringLiteral("{}"))).withDelay(60s));
    } else {
        rig.custom.enqueue(stub::StubService::kOpenAIChat,
                           stub::StubReply::json(R"({"error":{"message":"upstream exploded"}})", 500));
    }
    typeAndGesture();
    rig.wait(1s);
    if (GetParam().timesOut) {
        // The request has to reach the stub before virtual time jumps ahead; otherwise the
        // deadline could pass with the request still on its way out.
        ASSERT_TRUE(rig.runUntil([this] { return !rig.custom.requests().isEmpty(); }));
        rig.wait(21s); // past the client's deadline
    }
    // The completion message is awaited after an error or a timeout as well as after a good
    // answer, so it says that the request ended and not that it succeeded.
    awaitReply();

    EXPECT_EQ(rig.field().text(), kTyped + QLatin1Char(' ')); // the loading is gone, the sentence kept
    ASSERT_EQ(rig.toastLog->shown.size(), 1);
    const auto& toast = rig.toastLog->shown[0];
    EXPECT_EQ(toast.title, QStringLiteral("当前句处理失败"));
    ASSERT_TRUE(toast.subtitle && !toast.subtitle->isEmpty());
    // Built from the toast itself, so the row and the message shown must agree without fixing the
    // wording for HTTP 500. Only the timeout has its exact text checked below.
    EXPECT_EQ(historyTranslations(), QStringList{QStringLiteral("(错误) ") + *toast.subtitle});
    if (GetParam().timesOut) {
        EXPECT_EQ(*toast.subtitle, QStringLiteral("翻译超时，请重试或选择响应更快的模型"));
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, ModelFailureRoadTest,
                         ::testing::Values(FailureCase{"http_500", false}, FailureCase{"time_out", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With nothing sent there is no answer to wait for, so a fixed span passes instead. The sentence
// must stay out of the history as well, since a row would store the secret.
TEST_F(SentenceCommandRoadTest, ASecretInTheSentenceNeverLeaves) {
    answerTranslation();
    typeAndGesture(QStringLiteral("my key is sk-abcdefghijklmnopqrstuvwxyz0123"));
    rig.wait(3s);
    EXPECT_TRUE(rig.custom.requests().isEmpty());
    EXPECT_TRUE(rig.hosted.requests().isEmpty());
    EXPECT_EQ(rig.toastLog->titles(), QStringList{QStringLiteral("内容可能包含敏感信息，未发送")});
    EXPECT_TRUE(rig.historyRows().isEmpty());
}

TEST_F(SentenceCommandRoadTest, APasswordFieldIsNeitherReadNorTyped) {
    // The rig's own field is turned into a secure one before the first key, so the gesture meets
    // it as a password field from the start.
    rig.ax().element(rig.ax().textField(rig.editor.pid)).role = ax::kRoleSecureTextField;
    answerTranslation();
    typeAndGesture(QStringLiteral("mima shi pingguo"));
    rig.wait(3s);
    EXPECT_EQ(rig.toastLog->titles(), QStringList{QStringLiteral("敏感输入，未读取")});
    // Counts the keys posted by the program and not those the user pressed: zero means no loading
    // mark, no backspace and no English.
    EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), 0);
    EXPECT_TRUE(rig.custom.requests().isEmpty());
    EXPECT_TRUE(rig.historyRows().isEmpty());
}

// The answer arrives after the user has left the field. The English must not be typed, shown or
// stored, and the hosted service must hear that the result was not delivered.
TEST_F(SentenceCommandRoadTest, FocusMovingDuringTheRequestAbortsAndCancelsTheDelivery) {
    rig.useHostedService();
    answerTranslation();
    typeAndGesture();
    rig.wait(1s); // the request is on its way; its answer waits for the network to run
    sim::SimAccessibility::Element other;
    // The new focus belongs to the same process, so no application switch is involved and the
    // command has to notice the changed element itself.
    other.pid = rig.editor.pid;
    other.showsFocusedField = false;
    rig.ax().setFocusedElement(rig.editor.pid, rig.ax().addElement(other));
    awaitReply(0s);
    awaitLog(QStringLiteral("[sentence-command] aborted"));
    rig.wait(5s);
    // The result waits a while for the user's return to the loading marks left behind, then goes unseen.
    rig.wait(70s);
    // The settlement opens with the model's answer and is settled later: wait for its outcome.
    ASSERT_TRUE(rig.runUntil([this] {
        // A settlement is listed with an empty outcome at first, so its presence alone would end
        // the wait too early.
        const auto settlements = rig.hostedService->settlements();
        return settlements.size() == 1 && !settlements.begin()->second.isEmpty();
    }));

    const auto settlements = rig.hostedService->settlements();
    ASSERT_EQ(settlements.size(), 1);
    EXPECT_EQ(settlements.begin()->second, QStringLiteral("cancel"));
    EXPECT_FALSE(rig.field().text().contains(kEnglish));
    EXPECT_TRUE(rig.historyRows().isEmpty());
    EXPECT_FALSE(rig.visibleToast());
    const auto aborted = rig.logs.contexts(QStringLiteral("[sentence-command] aborted"));
    ASSERT_EQ(aborted.size(), 1);
    EXPECT_EQ(aborted[0].value(QStringLiteral("reason")).toString(), QStringLiteral("focus_change"));
}

// The parameter is true when the clipboard refuses the copy.
class ClipboardFallbackRoadTest : public SentenceCommandRoadTest,
                                  public ::testing::WithParamInterface<bool> {};

// The English goes to the clipboard; when the clipboard refuses it too, the toast still shows it, and
// either way the conversion has its history row.
TEST_P(ClipboardFallbackRoadTest, AFieldIgnoringSyntheticKeysGetsTheResultOnTheClipboard) {
    const bool copyFails = GetParam();
    // The user's keys still land in the field while the program's do not. Loading marks,
    // backspaces and English all go missing, which is why the pinyin is expected to stand
    // unchanged.
    rig.desktop.eventStream().setFieldIgnoresPostedKeys(true);
    rig.desktop.pasteboard().setWritesFail(copyFails);
    answerTranslation();
    typeAndGesture();
    rig.wait(1s);
    awaitReply();
    awaitLog(QStringLiteral("[sentence-command] completed"));

    EXPECT_EQ(rig.field().text(), kTyped + QLatin1Char(' '));
    // One comparison serves both cases: the clipboard must hold the English when the copy works
    // and must not hold it when the copy is refused.
    EXPECT_EQ(rig.desktop.pasteboard().string() == kEnglish, !copyFails);
    ASSERT_TRUE(rig.visibleToast());
    EXPECT_EQ(rig.visibleToast()->title, copyFails ? QStringLiteral("行内写入已停止 · 复制失败")
                                                   : QStringLiteral("行内写入已停止 · 结果已复制"));
    EXPECT_EQ(rig.visibleToast()->primaryText, kEnglish);
    EXPECT_EQ(rig.visibleToast()->secondaryText,
              copyFails ? QStringLiteral("复制失败") : QStringLiteral("已复制到剪贴板"));
    EXPECT_EQ(historyTranslations(), QStringList{kEnglish});
    rig.wait(1s); // the clipboard monitor polls: our own write is not reference context
    for (const auto& item : rig.contextEngine.items()) {
        EXPECT_NE(item.source, ContextSource::clipboard);
    }
}

INSTANTIATE_TEST_SUITE_P(Copy, ClipboardFallbackRoadTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Refused") : std::string("Copied");
                         });

/// An application whose field cannot be read at all.
struct BlindCase {
    const char* name;
    const char* bundleIdentifier; ///< the application in front
    bool onTheBus;                ///< it answers accessibility, its field is only never found
    // `completed` means typed and delivered inline, `unverified` typed but delivered through the
    // clipboard with a warning, `refused` that no key is posted and no request sent.
    enum class Outcome { completed, unverified, refused } outcome;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in failure
// messages in place of its raw bytes.
void PrintTo(const BlindCase& blindCase, std::ostream* out) {
    *out << blindCase.name;
}

class BlindFieldRoadTest : public SentenceCommandRoadTest, public ::testing::WithParamInterface<BlindCase> {};

// Typed blind, keys may be commands (a file list's search, its backspaces walking up folders): only a
// terminal is known to take them as text, elsewhere the user is told the English was not checked and
// gets it on the clipboard. An application that answers accessibility has a field that was missed:
// nothing is typed there.
TEST_P(BlindFieldRoadTest, OnlyATerminalIsTypedIntoUncheckedAndAFieldMissedGetsNothing) {
    using Outcome = BlindCase::Outcome;
    // A second application comes to the front in place of the rig's editor, because the identifier
    // under test decides whether it counts as a terminal.
    const auto front =
        rig.desktop.launch(QString::fromUtf8(GetParam().bundleIdentifier), QStringLiteral("Front"));
    rig.desktop.activate(front.pid);
    rig.wait(1s); // the tap hears of the switch before the first key
    auto& application = rig.ax().application(front.pid);
    application.answers = GetParam().onTheBus;
    application.readability = sim::SimAccessibility::Readability::never;
    // Both ways of switching its accessibility on are closed too, so preparing the application
    // cannot make the field readable after all.
    application.manualSupported = false;
    application.enhancedSettable = false;
    rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
    answerTranslation();
    typeAndGesture();
    // Handled first and left early: a refused command sends no request, so waiting for a reply or
    // a completion would run into the time limit.
    if (GetParam().outcome == Outcome::refused) {
        rig.wait(5s);
        EXPECT_EQ(rig.field().text(), kTyped + QLatin1Char(' '));
        EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), 0);
        EXPECT_TRUE(rig.custom.requests().isEmpty());
        EXPECT_TRUE(rig.toastLog->titles().contains(QStringLiteral("未找到输入框，未输入")))
            << rig.toastLog->titles().join(u'|').toStdString();
        const auto unavailable = rig.logs.contexts(QStringLiteral("[text-probe] unavailable"));
        ASSERT_EQ(unavailable.size(), 1);
        // This reason stands for a field that was not found; a focus that was found but takes no
        // text is reported as "focus_takes_no_text" in the tests below.
        EXPECT_EQ(unavailable[0].value(QStringLiteral("reason")).toString(),
                  QStringLiteral("focused_field_not_found"));
        EXPECT_FALSE(rig.logs.contains(QStringLiteral("[sentence-command] completed")));
        return;
    }
    // The toast takes over from the loading mark, which cannot be erased with certainty in a field
    // that is not readable.
    ASSERT_TRUE(rig.waitUntil([this] { return rig.visibleToast().has_value(); }, 2s));
    EXPECT_EQ(rig.visibleToast()->title, QStringLiteral("翻译中…"));
    EXPECT_EQ(rig.visibleToast()->systemImage, QStringLiteral("hourglass"));
    EXPECT_EQ(rig.field().text(), kTyped + QLatin1Char(' ')); // no loading typed into a field it cannot see
    awaitReply();
    awaitLog(QStringLiteral("[sentence-command] completed"));

    EXPECT_EQ(rig.field().text(), kEnglish + QLatin1Char(' '));
    EXPECT_EQ(historyTranslations(), QStringList{kEnglish});
    const auto probes = rig.logs.contexts(QStringLiteral("[text-probe] available"));
    ASSERT_EQ(probes.size(), 1);
    // The sentence was put together from the keys seen while the user typed, as there was no field
    // text to read.
    EXPECT_EQ(probes[0].value(QStringLiteral("source")).toString(), QStringLiteral("monitored_typing"));
    const auto completed = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
    ASSERT_EQ(completed.size(), 1);
    if (GetParam().outcome == Outcome::completed) {
        EXPECT_EQ(completed[0].value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
        EXPECT_FALSE(rig.visibleToast());
        EXPECT_EQ(rig.desktop.pasteboard().string(), QStringLiteral("earlier copy"));
        return;
    }
    // The English is in the field as well, but unchecked typing does not count as an inline
    // delivery. The copy replaces what the user had on the clipboard, unlike in the terminal case
    // above.
    EXPECT_EQ(completed[0].value(QStringLiteral("delivery")).toString(), QStringLiteral("clipboard"));
    EXPECT_EQ(completed[0].value(QStringLiteral("field_state")).toString(),
              QStringLiteral("english_typed_unverified"));
    EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
    ASSERT_TRUE(rig.visibleToast());
    EXPECT_EQ(rig.visibleToast()->primaryText, kEnglish);
    EXPECT_TRUE(rig.visibleToast()->secondaryText.value_or(QString()).startsWith(
        QStringLiteral("英文已写入，未能核对")))
        << rig.visibleToast()->secondaryText.value_or(QString()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Fronts, BlindFieldRoadTest,
    ::testing::Values(BlindCase{"TerminalOffTheBus", "xterm", false, BlindCase::Outcome::completed},
                      BlindCase{"FileManagerOffTheBus", "pcmanfm", false, BlindCase::Outcome::unverified},
                      BlindCase{"EditorOnTheBus", "org.gnome.TextEditor", true, BlindCase::Outcome::refused},
                      BlindCase{"TerminalOnTheBus", "xterm", true, BlindCase::Outcome::refused}),
    [](const auto& info) { return std::string(info.param.name); });

/// A focused element whose text cannot be read, as the application describes it.
struct UnreadableFocusCase {
    const char* name;
    QString role;
    // Three-valued: an empty value means the application does not say. It is not taken as false:
    // an AXList with false is refused, while the same role with no value is typed into and
    // reported as unverified.
    std::optional<bool> editable;
    /// The typed sentence is replaced by keys and called done (a terminal), or told unverified with the
    /// English on the clipboard; or nothing is typed.
    enum class Outcome { completed, unverified, refused } outcome;
};

void PrintTo(const UnreadableFocusCase& focusCase, std::ostream* out) {
    *out << focusCase.name;
}

class UnreadableFocusRoadTest : public SentenceCommandRoadTest,
                                public ::testing::WithParamInterface<UnreadableFocusCase> {};

// Where the application says its focus is no text (a list, a button, a canvas, a window that is not
// editable), backspaces and letters would be commands: nothing is typed and the user is told. A focus
// that may take text (editable, a terminal) is still typed into blind, and only a terminal is called done
// without a read back: elsewhere the user is told the English was not checked and has it on the clipboard.
TEST_P(UnreadableFocusRoadTest, OnlyAFocusThatMayTakeTextIsTypedIntoBlind) {
    using Outcome = UnreadableFocusCase::Outcome;
    sim::SimAccessibility::Element focus;
    focus.pid = rig.editor.pid;
    focus.role = GetParam().role;
    focus.editable = GetParam().editable;
    focus.showsFocusedField = false;
    // The focus is replaced after the rig's editor is in front and before any key, so the whole
    // sentence is typed with this element focused.
    rig.ax().setFocusedElement(rig.editor.pid, rig.ax().addElement(focus));
    rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
    answerTranslation();
    typeAndGesture();
    rig.wait(5s); // the application's accessibility is prepared first
    // The two outcomes that type share the wait and the field's final text; they differ in
    // delivery and clipboard, checked further down.
    if (GetParam().outcome != Outcome::refused) {
        awaitReply();
        awaitLog(QStringLiteral("[sentence-command] completed"));
        EXPECT_EQ(rig.field().text(), kEnglish + QLatin1Char(' '));
        EXPECT_FALSE(rig.logs.contains(QStringLiteral("[text-probe] unavailable")));
        const auto completed = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
        ASSERT_EQ(completed.size(), 1);
        if (GetParam().outcome == Outcome::completed) {
            // A terminal takes the keys where the user typed.
            EXPECT_EQ(completed[0].value(QStringLiteral("delivery")), QStringLiteral("inline"));
            EXPECT_EQ(rig.desktop.pasteboard().string(), QStringLiteral("earlier copy"));
            return;
        }
        EXPECT_EQ(completed[0].value(QStringLiteral("delivery")), QStringLiteral("clipboard"));
        EXPECT_EQ(completed[0].value(QStringLiteral("field_state")),
                  QStringLiteral("english_typed_unverified"));
        EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish);
        ASSERT_TRUE(rig.visibleToast());
        EXPECT_TRUE(rig.visibleToast()->secondaryText.value_or(QString()).startsWith(
            QStringLiteral("英文已写入，未能核对")))
            << rig.visibleToast()->secondaryText.value_or(QString()).toStdString();
        return;
    }
    EXPECT_EQ(rig.field().text(), kTyped + QLatin1Char(' '));
    EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), 0);
    EXPECT_TRUE(rig.custom.requests().isEmpty());
    EXPECT_TRUE(rig.toastLog->titles().contains(QStringLiteral("当前焦点不是输入框，未输入")))
        << rig.toastLog->titles().join(u'|').toStdString();
    const auto unavailable = rig.logs.contexts(QStringLiteral("[text-probe] unavailable"));
    ASSERT_EQ(unavailable.size(), 1);
    EXPECT_EQ(unavailable[0].value(QStringLiteral("reason")).toString(),
              QStringLiteral("focus_takes_no_text"));
    // The logged role must be the one the case set up, which shows that the refusal was decided on
    // this element and not on another.
    EXPECT_EQ(unavailable[0].value(QStringLiteral("ax_role")).toString(), GetParam().role);
    EXPECT_FALSE(rig.logs.contains(QStringLiteral("[text-probe] available")));
}

// Role and editable state decide together. A canvas is refused when not editable and typed into
// unverified when it is, while a terminal is typed into and called done even with editable false.
INSTANTIATE_TEST_SUITE_P(
    Focus, UnreadableFocusRoadTest,
    ::testing::Values(
        UnreadableFocusCase{"list", QStringLiteral("AXList"), false, UnreadableFocusCase::Outcome::refused},
        UnreadableFocusCase{"button", QStringLiteral("AXButton"), false,
                            UnreadableFocusCase::Outcome::refused},
        UnreadableFocusCase{"web page", ax::kRoleWebArea, false, UnreadableFocusCase::Outcome::refused},
        UnreadableFocusCase{"canvas", ax::kRoleCanvas, false, UnreadableFocusCase::Outcome::refused},
        UnreadableFocusCase{"combo box", ax::kRoleComboBox, false, UnreadableFocusCase::Outcome::refused},
        UnreadableFocusCase{"window", ax::kRoleWindow, false, UnreadableFocusCase::Outcome::refused},
        UnreadableFocusCase{"terminal", ax::kRoleTerminal, false, UnreadableFocusCase::Outcome::completed},
        UnreadableFocusCase{"editable widget", QStringLiteral("AXUnknown"), true,
                            UnreadableFocusCase::Outcome::unverified},
        UnreadableFocusCase{"editable canvas", ax::kRoleCanvas, true,
                            UnreadableFocusCase::Outcome::unverified},
        UnreadableFocusCase{"states unknown", QStringLiteral("AXList"), std::nullopt,
                            UnreadableFocusCase::Outcome::unverified}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in these names, so "web page" is
        // registered as "web_page".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(SentenceCommandRoadTest, NothingBeforeTheCaretSaysSo) {
    answerTranslation();
    // The gesture is made in an empty field, so its own spaces are all there is before the caret.
    rig.doubleSpace();
    rig.wait(2s);
    EXPECT_EQ(rig.toastLog->titles(), QStringList{QStringLiteral("当前光标前没有可识别句子")});
    EXPECT_TRUE(rig.custom.requests().isEmpty());
}

TEST_F(SentenceCommandRoadTest, AFieldChangingBetweenThePreparedReadsSendsNothing) {
    auto& application = rig.ax().application(rig.editor.pid);
    // The field becomes readable only once accessibility has been switched on, which sends the
    // command through preparation and its repeated reads.
    application.readability = sim::SimAccessibility::Readability::afterManualAccessibility;
    // Right after the first read of the prepared field, the application edits it.
    std::unique_ptr<TimerHandle> edit;
    // Watches for a copy of the field's value after the switch. `!edit` makes it act once: later
    // reads find the timer set and schedule nothing more.
    rig.ax().setCallObserver([&](const sim::SimAccessibility::Call& call) {
        if (!edit && call.operation == QStringLiteral("copy") && call.attribute == ax::kValue &&
            rig.ax().application(rig.editor.pid).manualOn) {
            // The edit comes 40 ms later and not inside the observer, so the first read still sees
            // the typed pinyin and the next one sees it with "edited " in front.
            edit = clock.schedule(
                40ms, [this] { rig.field().setText(QStringLiteral("edited ") + rig.field().text()); });
        }
    });
    answerTranslation();
    typeAndGesture();
    rig.wait(3s);
    // The observer refers to `edit`, a local of this test, while the rig outlives the test body;
    // it must be gone before that local is.
    rig.ax().setCallObserver({});

    EXPECT_EQ(rig.toastLog->titles(), QStringList{QStringLiteral("输入框状态已变化，原文未改动")});
    EXPECT_TRUE(rig.logs.contains(QStringLiteral("[ax-resolver] prepared target rejected")));
    EXPECT_TRUE(rig.custom.requests().isEmpty());
    EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), 0);
}

} // namespace
