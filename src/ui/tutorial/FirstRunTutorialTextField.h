#pragma once

#include "core/async/Clock.h"
#include "ui/tutorial/FirstRunSpaceGestureRecognizer.h"

#include <QLineEdit>
#include <functional>

namespace quill {

/// The practice field: a borderless single-line field that recognises the double space at the end of
/// the practice sentence from its own key presses. The first space is typed, the second fires; other
/// spaces are swallowed; other keys and clicks anywhere in the application, and the end of editing,
/// cancel a pending first press.
class FirstRunTutorialTextField final : public QLineEdit {
    Q_OBJECT
public:
    FirstRunTutorialTextField(Clock& clock, QString sourceText, QWidget* parent = nullptr);
    ~FirstRunTutorialTextField() override;

    /// Whether the double space is wanted now; off → on unlocks the recogniser.
    void setAllowsGesture(bool allows);
    /// Puts the tutorial's text into the field when it differs, with the caret at the end; the same text
    /// leaves the caret and the selection where the user put them.
    void setDisplayedText(const QString& text);

    std::function<void()> onSpacePress;
    std::function<void()> onDoubleSpace;
    /// Edits made while the gesture is wanted.
    std::function<void(const QString&)> onEdited;
    /// Why a space press the gesture wanted could not count.
    enum class Refusal { caretNotAtEnd, textChanged };
    std::function<void(Refusal)> onSpaceRefused;

    [[nodiscard]] const FirstRunSpaceGestureRecognizer& recognizer() const { return m_recognizer; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Clock& m_clock;
    QString m_sourceText;
    FirstRunSpaceGestureRecognizer m_recognizer;
    bool m_allowsGesture = false;
    QString m_displayedText;
};

} // namespace quill
