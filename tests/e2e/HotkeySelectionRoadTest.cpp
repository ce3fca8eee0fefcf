/*
 * Runs a word selection through the whole hotkey path and checks what the user is left with in
 * each outcome: pasted English, English on the clipboard only, a check mark, or a refusal. A test
 * selects text in the simulated editor, scripts a model answer where one is expected, sends the
 * gesture and lets the clock run. It then compares the field, pasteboard, toasts, model requests,
 * history rows and log entries. The fixture's rig holds all of that state, so a test that loops
 * over cases carries it from one case to the next.
 */
#include "QtPrinters.h"
#include "WordFlowRig.h"
#include "core/async/VirtualClock.h"
#include "platform/AXAttribute.h"
#include "support/Elements.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::e2e;

namespace {

const QString kTranslating = QStringLiteral("翻译中…");
const QString kCopied = QStringLiteral("已复制到剪贴板");

/// The selection translation from the user's double tap of Command to the field, the clipboard, the
/// toasts and the history, on the simulated desktop with a scripted model.
class HotkeySelectionRoadTest : public ::testing::Test {
public:
    void SetUp() override {
        // The earlier copy goes onto the pasteboard before any gesture, so a test can tell an
        // untouched or restored clipboard from an overwritten one.
        rig.start();
        rig.desktop.pasteboard().userCopy(kEarlierCopy);
    }

    /// The model answers `english` with its Chinese rendering.
    void answer(const QString& english, const QString& chinese, Nanoseconds delay = 200ms) {
        TranslationOutput output;
        output.text = english;
        output.chineseTranslation = chinese;
        output.settlementIDs = {QStringLiteral("stl-hotkey")};
        rig.commandModel.answer(TranslationOutcome::ok(output), delay);
    }
    void doubleTapAndWait() {
        rig.flows.doubleTapCommand();
        // Three seconds outlast the 200 ms default answer delay and the delivery that follows it.
        rig.wait(3s);
    }
    [[nodiscard]] QString clipboard() {
        // The placeholder keeps a pasteboard without a string distinct from one that holds an
        // empty string.
        return rig.desktop.pasteboard().string().value_or(QStringLiteral("<none>"));
    }

    const QString kEarlierCopy = QStringLiteral("earlier copy");
    // Must stay declared before the rig, which is built with it: members are initialised in
    // declaration order and destroyed in reverse.
    VirtualClock clock;
    WordFlowRig rig{clock};
};

TEST_F(HotkeySelectionRoadTest, SelectionIsReplacedByPasteAndTheEnglishStaysOnTheClipboard) {
    rig.flows.select(QStringLiteral("今天 nihao 明天"), QStringLiteral("nihao"));
    answer(QStringLiteral("Hello"), QStringLiteral("你好"));

    doubleTapAndWait();

    EXPECT_EQ(rig.field().text(), QStringLiteral("今天 Hello 明天"));
    EXPECT_EQ(clipboard(), QStringLiteral("Hello"));
    // The whole list is compared, so an extra toast or a changed order fails as well.
    EXPECT_EQ(rig.toastLog->titles(), (QStringList{kTranslating, kCopied}));
    const ToastContent& result = test::lastOf(rig.toastLog->shown);
    EXPECT_EQ(result.chineseTranslation, QStringLiteral("你好"));
    EXPECT_EQ(result.systemImage, QStringLiteral("doc.on.doc"));
    EXPECT_TRUE(result.stacksStatus);
    // An assert and not an expect, because the next lines read the first request and need one to
    // exist.
    ASSERT_EQ(rig.commandModel.requests.size(), 1);
    EXPECT_EQ(test::firstOf(rig.commandModel.requests).text, QStringLiteral("nihao"));
    EXPECT_TRUE(test::firstOf(rig.commandModel.requests).includeChineseTranslation);
    EXPECT_EQ(rig.commandModel.confirmed.size(), 1);
    ASSERT_EQ(rig.history.rows.size(), 1);
    EXPECT_EQ(test::firstOf(rig.history.rows).original, QStringLiteral("nihao"));
    EXPECT_EQ(test::firstOf(rig.history.rows).translation, QStringLiteral("Hello"));
    EXPECT_EQ(test::firstOf(rig.history.rows).appBundleID, rig.editor.bundleIdentifier);
    EXPECT_EQ(rig.logs.contexts(QStringLiteral("[latency] first_output_dispatched"))
                  .first()
                  .value(QStringLiteral("delivery"))
                  .toString(),
              QStringLiteral("paste"));
}

TEST_F(HotkeySelectionRoadTest, NothingUsableSelectedIsReported) {
    struct Case {
        const char* name;
        QString text;
        QString selected;
    };
    const QList<Case> cases{
        {"no selection", QStringLiteral("nothing selected"), QString()},
        {"only white space", QStringLiteral("a  \n  b"), QStringLiteral("  \n  ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one rig; without the clear, the second would see four titles instead of
        // its own two.
        rig.toastLog->shown.clear();
        rig.flows.select(c.text, c.selected);
        doubleTapAndWait();
        EXPECT_EQ(rig.toastLog->titles(), (QStringList{kTranslating, QStringLiteral("未检测到选中文本")}));
        EXPECT_EQ(rig.field().text(), c.text);
    }
    // Checked after the loop because requests and rows pile up across the cases: empty here means
    // that neither case produced one.
    EXPECT_TRUE(rig.commandModel.requests.isEmpty());
    EXPECT_TRUE(rig.history.rows.isEmpty());
}

TEST_F(HotkeySelectionRoadTest, PasswordFieldIsSkippedWithoutCopying) {
    rig.flows.select(QStringLiteral("hunter2"), QStringLiteral("hunter2"));
    // The text is already selected when the role changes, so the refusal comes from the secure
    // role and not from a missing selection.
    rig.ax().element(rig.ax().textField(rig.editor.pid)).role = ax::kRoleSecureTextField;

    doubleTapAndWait();

    // The progress title is absent: the field is refused before a translation is announced, unlike
    // an empty selection, which is reported after it.
    EXPECT_EQ(rig.toastLog->titles(), QStringList{QStringLiteral("为保护隐私，已跳过敏感输入框")});
    EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), 0) << "no command-C";
    EXPECT_EQ(clipboard(), kEarlierCopy);
    EXPECT_TRUE(rig.commandModel.requests.isEmpty());
    EXPECT_TRUE(rig.history.rows.isEmpty());
}

TEST_F(HotkeySelectionRoadTest, AThousandCharactersAreTranslatedOneMoreIsTooLong) {
    struct Case {
        int length;
        bool translated;
    };
    // The order matters: the 1000-character case leaves "A long text" on the clipboard, and the
    // 1001-character case expects to find it there again.
    for (const Case c : {Case{1000, true}, Case{1001, false}}) {
        SCOPED_TRACE(c.length);
        rig.toastLog->shown.clear();
        const QString text(c.length, QLatin1Char('a'));
        rig.flows.select(text, text);
        // The rejected length gets no scripted answer, as its text must not reach the model; the
        // single request counted at the end belongs to the accepted length.
        if (c.translated) {
            answer(QStringLiteral("A long text"), QStringLiteral("长文本"));
        }
        doubleTapAndWait();
        if (c.translated) {
            EXPECT_EQ(rig.field().text(), QStringLiteral("A long text"));
            EXPECT_EQ(test::lastOf(rig.toastLog->titles()), kCopied);
        } else {
            EXPECT_EQ(test::lastOf(rig.toastLog->titles()), QStringLiteral("选中文本过长"));
            EXPECT_EQ(rig.field().text(), text);
            EXPECT_EQ(clipboard(), QStringLiteral("A long text"))
                << "what the clipboard held before the copy";
        }
    }
    EXPECT_EQ(rig.commandModel.requests.size(), 1);
}

TEST_F(HotkeySelectionRoadTest, CaretMovedDuringTheWaitLeavesTheEnglishOnTheClipboardOnly) {
    rig.flows.select(QStringLiteral("ni hao world"), QStringLiteral("ni hao"));
    // The 800 ms delay keeps the answer pending when the arrow key is pressed 300 ms after the
    // gesture.
    answer(QStringLiteral("Hello"), QStringLiteral("你好"), 800ms);

    rig.flows.doubleTapCommand();
    rig.wait(300ms);
    // The arrow key changes the selection but not the text, so the unchanged field below shows
    // that the paste was held back.
    rig.desktop.keyboard().press(keys::kRightArrow);
    rig.wait(3s);

    EXPECT_EQ(rig.field().text(), QStringLiteral("ni hao world")) << "nothing pasted";
    EXPECT_EQ(clipboard(), QStringLiteral("Hello"));
    EXPECT_EQ(test::lastOf(rig.toastLog->titles()), kCopied);
    EXPECT_EQ(rig.logs.contexts(QStringLiteral("[latency] first_output_dispatched"))
                  .first()
                  .value(QStringLiteral("delivery"))
                  .toString(),
              QStringLiteral("clipboard_toast"));
    // The result still counts as delivered: it is confirmed with the model and saved to history
    // although nothing was pasted.
    EXPECT_EQ(rig.commandModel.confirmed.size(), 1);
    EXPECT_EQ(test::firstOf(rig.history.rows).translation, QStringLiteral("Hello"));
}

TEST_F(HotkeySelectionRoadTest, SameTextGivesTheCheckMarkAndPastesNothing) {
    rig.flows.select(QStringLiteral("It is fine."), QStringLiteral("It is fine."));
    answer(QStringLiteral("It is fine."), QStringLiteral("没问题。"));

    doubleTapAndWait();

    const ToastContent& toast = test::lastOf(rig.toastLog->shown);
    // An empty title and a null one compare equal in Qt, so either passes.
    EXPECT_EQ(toast.title, QString());
    EXPECT_EQ(toast.systemImage, QStringLiteral("checkmark"));
    EXPECT_EQ(toast.chineseTranslation, QStringLiteral("没问题。"));
    EXPECT_EQ(rig.field().text(), QStringLiteral("It is fine."));
    EXPECT_EQ(rig.desktop.keyPoster().postedKeyPresses(), 1) << "the copy only, no paste";
    // A row is still written, but with a fixed "no change needed" text in place of the identical
    // English.
    EXPECT_EQ(test::firstOf(rig.history.rows).translation, QStringLiteral("(无需修改)"));
}

} // namespace
