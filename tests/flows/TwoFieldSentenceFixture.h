#pragma once

#include "QtPrinters.h"
#include "WordFlowRig.h"
#include "core/async/VirtualClock.h"

#include <gtest/gtest.h>

namespace quill::e2e {

/// A window with two text fields and the realtime word flow wired as the application wires it: the
/// sentence command runs in the first, the user clicks into the other.
class TwoFieldSentenceFixture : public ::testing::Test {
protected:
    static inline const QString kTyped = QStringLiteral("wo xiang chi pingguo");
    static inline const QString kEnglish = QStringLiteral("I want to eat an apple.");
    static inline const QString kFailed = QStringLiteral("当前句处理失败");

    void SetUp() override {
        rig.start();
        field = rig.ax().textField(rig.editor.pid);
        other = rig.ax().addTextField(rig.editor.pid);
    }

    /// Back in the emptied fields once the last run is over, with nothing logged or shown yet and a copy
    /// of the user's own on the clipboard.
    virtual void startAfresh() {
        rig.ax().setFocusedElement(rig.editor.pid, field);
        rig.field().setBufferText(rig.ax().element(field).buffer, QString());
        rig.field().setBufferText(rig.ax().element(other).buffer, QString());
        rig.wait(std::chrono::seconds(6));
        rig.logs.clear();
        rig.toastLog->shown.clear();
        rig.desktop.pasteboard().userCopy(QStringLiteral("earlier copy"));
    }
    /// A fresh start, the sentence and the gesture. With `answerAtTheClick` the model answers just after
    /// `clickAfterRequest` past the request, and the reply comes although the click stopped the run (it
    /// was on its way); otherwise it answers after 6 s.
    void gestureAnsweredAt(bool answerAtTheClick, Nanoseconds clickAfterRequest) {
        startAfresh();
        rig.type(kTyped);
        rig.commandModel.answerOk(kEnglish, {},
                                  answerAtTheClick ? clickAfterRequest + std::chrono::milliseconds(10)
                                                   : std::chrono::seconds(6));
        rig.commandModel.replies.back().answersWhenCancelled = answerAtTheClick;
        rig.doubleSpace();
    }
    /// The sentence as the field holds it before any mark.
    [[nodiscard]] QString sentence() const { return kTyped + QLatin1Char(' '); }
    /// The loading characters the one line `message` names; -1 when there is not exactly one.
    [[nodiscard]] qint64 loadingChars(const QString& message) {
        const auto lines = rig.logs.contexts(message);
        return lines.size() == 1 ? lines[0].value(QStringLiteral("loading_chars")).toInteger() : -1;
    }

    VirtualClock clock;
    WordFlowRig rig{clock};
    sim::SimAccessibility::ElementID field = 0;
    sim::SimAccessibility::ElementID other = 0;
};

} // namespace quill::e2e
