/*
 * Runs the sentence command on an Editor-like field holding thousands of lines and measures how
 * much text the accessibility reads fetch. Each case builds its own rig, types a sentence at the
 * caret, lets the scripted answer replace it, then checks the field, the logged delivery and the
 * recorded calls.
 */
#include "DesktopRig.h"
#include "QtPrinters.h"
#include "RecordingHistory.h"
#include "ScriptedTranslator.h"
#include "core/async/VirtualClock.h"
#include "input/AccessibilityReader.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace quill;
using namespace quill::e2e;

namespace {

const QString kTyped = QStringLiteral("wo xiang chi pingguo");
const QString kEnglish = QStringLiteral("I want to eat an apple.");

QString lines(int count) {
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("Line %1 of a long document, written long before.\n").arg(i);
    }
    return text;
}

// A sentence at the end of a long document, or in its middle, converts as in a short field, and no read
// of the field hands over more than a stretch around the caret: the document is never read whole.
TEST(LongDocumentRoadTest, TheSentenceConvertsWithoutTheDocumentEverBeingReadWhole) {
    const QString head = lines(5000);
    const struct {
        const char* name;
        // Head ends in a newline and this tail starts with one, so the sentence stands on a line
        // of its own in both cases.
        QString tail;
    } cases[] = {{"at the end", QString()}, {"in the middle", QStringLiteral("\n") + lines(2000)}};
    for (const auto& c : cases) {
        VirtualClock clock;
        ScriptedTranslator translator{clock};
        RecordingHistory history;
        DesktopRig rig{clock};
        rig.startSentenceCommand(translator, history);
        rig.field().setText(head + c.tail, head.size());
        // Drops the calls recorded so far, so the sums below cover only the typing and the
        // command.
        rig.ax().clearCalls();

        rig.type(kTyped);
        translator.answerOk(kEnglish, {QStringLiteral("stl-1")}, 400ms);
        rig.doubleSpace();
        rig.wait(20s);

        EXPECT_EQ(rig.field().text(), head + kEnglish + QLatin1Char(' ') + c.tail) << c.name;
        const auto completed = rig.logs.contexts(QStringLiteral("[sentence-command] completed"));
        // Stops the test here, since first() needs a non-empty list.
        ASSERT_EQ(completed.size(), 1) << c.name;
        EXPECT_EQ(completed.first().value(QStringLiteral("delivery")).toString(), QStringLiteral("inline"))
            << c.name;
        const auto& calls = rig.ax().calls();
        const qint64 stretch = AccessibilityReader::kTextBefore + AccessibilityReader::kTextAfter;
        qint64 total = 0;
        qint64 largest = 0;
        for (const auto& call : calls) {
            total += call.fetched;
            largest = std::max(largest, call.fetched);
        }
        // With no recorded fetch, both upper limits below would hold without proving anything.
        EXPECT_GT(total, 0) << c.name;
        EXPECT_LE(largest, stretch + kTyped.size() + 2) << c.name;
        // Limits the sum too: many short reads could each pass the check above and still cover the
        // document.
        EXPECT_LT(total, 40 * stretch)
            << c.name << ": " << total << " characters in " << calls.size() << " calls";
    }
}

} // namespace
