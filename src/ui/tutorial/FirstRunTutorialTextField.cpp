#include "ui/tutorial/FirstRunTutorialTextField.h"

#include "ui/kit/Fonts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace quill {

FirstRunTutorialTextField::FirstRunTutorialTextField(Clock& clock, QString sourceText, QWidget* parent)
    : QLineEdit(parent)
    , m_clock(clock)
    , m_sourceText(std::move(sourceText)) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(fonts::system(12, QFont::Light));
    setAccessibleName(QStringLiteral("Quillorane 新手练习输入框"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_allowsGesture) {
            m_displayedText = text;
            if (onEdited) {
                onEdited(text);
            }
        } else {
            setDisplayedText(m_displayedText); // edits do not reach the tutorial while it is busy
        }
    });
    qApp->installEventFilter(this);
}

FirstRunTutorialTextField::~FirstRunTutorialTextField() {
    qApp->removeEventFilter(this);
}

void FirstRunTutorialTextField::setAllowsGesture(bool allows) {
    if (allows && !m_allowsGesture) {
        m_recognizer.reset();
    }
    m_allowsGesture = allows;
}

void FirstRunTutorialTextField::setDisplayedText(const QString& text) {
    m_displayedText = text;
    // Only a new text moves the caret: a refused space re-syncs the same text, and a caret sent to the
    // end then would let the double space's second press be typed.
    if (this->text() != text) {
        setText(text);
        setCursorPosition(static_cast<int>(text.size()));
    }
}

void FirstRunTutorialTextField::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || event->modifiers() & ~Qt::KeypadModifier) {
        if (m_allowsGesture) {
            m_recognizer.interrupt();
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (m_recognizer.isLocked) {
        event->accept();
        return;
    }
    if (!m_allowsGesture) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    FirstRunSpaceGestureRecognizer::Press press;
    press.currentText = text();
    press.caretAtEnd = !hasSelectedText() && cursorPosition() == text().size();
    press.isAutoRepeat = event->isAutoRepeat();
    press.now = m_clock.uptimeSeconds();
    const auto decision = m_recognizer.handleSpace(press, m_sourceText);
    if (!decision.spacePress && !press.isAutoRepeat && onSpaceRefused) {
        onSpaceRefused(press.caretAtEnd ? Refusal::textChanged : Refusal::caretNotAtEnd);
    }
    if (decision.spacePress && onSpacePress) {
        onSpacePress();
    }
    if (decision.fire) {
        // After the key event that fired has been consumed.
        QTimer::singleShot(0, this, [this] {
            if (onDoubleSpace) {
                onDoubleSpace();
            }
        });
    }
    if (decision.consume) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FirstRunTutorialTextField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // The line edit selects everything when the keyboard brings the focus; the double space wants the
    // caret at the end of the sentence.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        deselect();
        end(false);
        break;
    default:
        break;
    }
}

void FirstRunTutorialTextField::focusOutEvent(QFocusEvent* event) {
    // The end of editing drops a pending first press.
    if (m_allowsGesture) {
        m_recognizer.interrupt();
    }
    QLineEdit::focusOutEvent(event);
}

bool FirstRunTutorialTextField::eventFilter(QObject* watched, QEvent* event) {
    if (m_allowsGesture) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_recognizer.interrupt();
        } else if (event->type() == QEvent::KeyPress) {
            // A key reaches the field itself, or its window on the way to it; the field judges those.
            // Every other key (a space too, while the field has no focus) drops a pending first press.
            const bool toField =
                watched == this || (!watched->isWidgetType() && QApplication::focusWidget() == this);
            if (!toField) {
                m_recognizer.interrupt();
            }
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

} // namespace quill
