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
const QString kEnglish = QStringLiteral("I want to eat an apple.");

// A browser's rich editor (web mail, chat, documents) shows the gesture's trailing spaces as no-break
// spaces and changes them back as the loading mark follows: the spaces are the user's all the same.
// The sentence becomes the English in place, read back, with no mark left and the clipboard untouched,
// on one line and below a first one.
TEST(RichEditorRoadTest, SpacesShownAsNoBreakSpacesAreTheGesturesSpaces) {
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
        translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, 2s);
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
        EXPECT_EQ(field, before + kEnglish + QChar(QChar::Nbsp)) << before.toStdString();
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
