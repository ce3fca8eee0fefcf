/*
 * A text button whose size and painting share one measure: sizeHint() adds kRingRoom on each side
 * of the text, and paintEvent() takes the same room off again before it draws. The press feedback
 * works on both the painter and the text colour.
 */
#include "ui/kit/TextLinkButton.h"

#include "ui/kit/PressFeedback.h"
#include "ui/kit/Theme.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

namespace quill {

TextLinkButton::TextLinkButton(const QString& text, QFont font, DynamicColor colour, Clock& clock,
                               QWidget* parent)
    : QAbstractButton(parent)
    , m_colour(std::move(colour))
    , m_feedback(new PressFeedback(*this, PressStyle::refined, clock)) {
    setText(text);
    setFont(font);
    setAccessibleName(text);
    // Tab reaches the link, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextLinkButton::sizeHint() const {
    // Room around the text for the focus ring.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 + 2 * kRingRoom, metrics.height() + 2 * kRingRoom};
}

// Return on a focused link follows it, before a window's Return shortcut could take the key.
bool TextLinkButton::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is masked out; with Ctrl or Shift
        // held the key stays free for shortcuts.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // An accepted override makes Qt deliver the key to this widget as an ordinary key
            // press instead of triggering the shortcut.
            event->accept();
            return true;
        }
    }
    return QAbstractButton::event(event);
}

void TextLinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_feedback->applyTo(painter);
    painter.setFont(font());
    painter.setPen(m_feedback->adjust(theme::resolve(m_colour)));
    painter.drawText(rect().adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom),
                     Qt::AlignCenter | Qt::TextSingleLine, text());
    painter.setRenderHint(QPainter::Antialiasing);
    focus_ring::paint(painter, *this, focus_ring::roundedRect(QRectF(rect()), 4.0));
}

} // namespace quill
