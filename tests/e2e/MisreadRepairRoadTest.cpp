#include "DesktopRig.h"
#include "QtPrinters.h"
#include "RecordingHistory.h"
#include "ScriptedTranslator.h"
#include "core/async/VirtualClock.h"

#include <gtest/gtest.h>

using namespace quill;
using namespace quill::e2e;

namespace {

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
// Characters the keyboard layout lacks, as models answer.
const QString kEnglish = QStringLiteral("“Café” — naïve, isn’t it?");
const QString kPlainEnglish = QStringLiteral("I want to eat an apple.");

// The application shows another character than the one typed (it translated the key with another
// keyboard map than it was typed with): the read-back finds it and the differing end is typed again;
// a field that keeps showing it wrong is never taken for delivered.
TEST(SentenceMisreadTest, ACharacterShownWrongIsTypedAgainOrTheUserIsTold) {
    const struct {
        const char* name;
        int misreadings;
        bool repaired;
    } cases[] = {{"once", 1, true}, {"every time", -1, false}};
    for (const auto& c : cases) {
        VirtualClock clock;
        ScriptedTranslator translator{clock};
        RecordingHistory history;
        DesktopRig rig{clock};
        rig.startSentenceCommand(translator, history);
        rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
        rig.field().misread(QStringLiteral("—"), QStringLiteral("½"), c.misreadings);
        rig.type(kTyped);
        translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, 300ms);
        rig.doubleSpace();
        rig.wait(10s);

        const QString field =
            rig.desktop.accessibility().text(rig.desktop.accessibility().textField(rig.editor.pid));
        EXPECT_EQ(rig.logs.count(QStringLiteral("[inline-validation] repairing")), 1) << c.name;
        ASSERT_EQ(history.rows.size(), 1) << c.name;
        EXPECT_EQ(history.rows[0].translation, kEnglish) << c.name;
        if (c.repaired) {
            EXPECT_EQ(field, kEnglish + QLatin1Char(' ')) << c.name;
            EXPECT_EQ(rig.desktop.pasteboard().string(), QStringLiteral("earlier copy")) << c.name;
            EXPECT_TRUE(rig.toastLog->shown.isEmpty()) << c.name;
            continue;
        }
        EXPECT_NE(field, kEnglish + QLatin1Char(' ')) << c.name;
        EXPECT_EQ(rig.desktop.pasteboard().string(), kEnglish) << c.name;
        ASSERT_FALSE(rig.toastLog->shown.isEmpty()) << c.name;
        EXPECT_EQ(rig.toastLog->shown.back().title, QStringLiteral("行内写入已停止 · 结果已复制")) << c.name;
        const auto completed = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
        ASSERT_EQ(completed.size(), 1) << c.name;
        EXPECT_EQ(completed[0].value(QStringLiteral("delivery")).toString(), QStringLiteral("clipboard"))
            << c.name;
    }
}

// A word processor's autocorrection shows straight quotes as curly ones as the keys arrive: the field
// holds the English as that application writes it, so nothing is typed again, the clipboard is left
// alone and the run completes inline.
TEST(SentenceMisreadTest, QuotesTheApplicationMadeCurlyAreTheEnglish) {
    const QString english = QStringLiteral("I don't want to eat an apple, it's Zoe's \"fuzzy\" one.");
    VirtualClock clock;
    ScriptedTranslator translator{clock};
    RecordingHistory history;
    DesktopRig rig{clock};
    rig.startSentenceCommand(translator, history);
    rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
    rig.field().misread(QStringLiteral("'"), QStringLiteral("\u2019"), -1);
    rig.field().misread(QStringLiteral("\""), QStringLiteral("\u201D"), -1);
    rig.type(kTyped);
    translator.answerOk(english, {QStringLiteral("stl-1")}, 300ms);
    rig.doubleSpace();
    rig.wait(10s);

    const QString field =
        rig.desktop.accessibility().text(rig.desktop.accessibility().textField(rig.editor.pid));
    EXPECT_EQ(field, QStringLiteral(
                         "I don\u2019t want to eat an apple, it\u2019s Zoe\u2019s \u201Dfuzzy\u201D one. "));
    EXPECT_EQ(rig.logs.count(QStringLiteral("[inline-validation] repairing")), 0);
    EXPECT_EQ(rig.desktop.pasteboard().string(), QStringLiteral("earlier copy"));
    EXPECT_TRUE(rig.toastLog->shown.isEmpty());
    const auto completed = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed[0].value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
    EXPECT_TRUE(completed[0].value(QStringLiteral("read_back")).toBool());
}

// A browser's rich editor (web mail, chat, documents) shows the gesture's trailing spaces as no-break
// spaces and changes them back as the loading mark follows: the spaces are the user's all the same.
// The sentence becomes the English in place, read back, with no mark left and the clipboard untouched,
// on one line and below a first one.
TEST(SentenceMisreadTest, SpacesARichEditorShowsAsNoBreakSpacesAreTheGesturesSpaces) {
    for (const QString& before : {QString(), QStringLiteral("Keep this line.\n")}) {
        VirtualClock clock;
        ScriptedTranslator translator{clock};
        RecordingHistory history;
        DesktopRig rig{clock};
        rig.startSentenceCommand(translator, history);
        rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
        rig.field().showSpacesAsABrowser(true);
        rig.field().setText(before);
        rig.type(kTyped);
        translator.answerOk(kPlainEnglish, {QStringLiteral("stl-1")}, 2s);
        rig.doubleSpace();
        auto& accessibility = rig.desktop.accessibility();
        const auto shownNow = [&] { return accessibility.text(accessibility.textField(rig.editor.pid)); };
        EXPECT_TRUE(rig.waitUntil(
            [&] {
                const QString now = shownNow();
                return now.startsWith(before + kTyped) && now.endsWith(u'.');
            },
            2s))
            << shownNow().toStdString();
        rig.wait(10s);

        const QString field = shownNow();
        EXPECT_EQ(field, before + kPlainEnglish + QChar(QChar::Nbsp)) << before.toStdString();
        EXPECT_EQ(rig.desktop.pasteboard().string(), QStringLiteral("earlier copy"));
        EXPECT_TRUE(rig.toastLog->shown.isEmpty());
        ASSERT_EQ(history.rows.size(), 1);
        const auto completed = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
        ASSERT_EQ(completed.size(), 1) << before.toStdString();
        EXPECT_EQ(completed[0].value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"));
        EXPECT_TRUE(completed[0].value(QStringLiteral("read_back")).toBool());
        EXPECT_EQ(rig.logs.count(QStringLiteral("[inline-validation] repairing")), 0);
    }
}

} // namespace
