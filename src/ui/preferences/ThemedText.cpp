/*
 * Measures and paints one string with the same font and flags, so the size reported to the layout
 * fits what is drawn. A wrapped text depends on its width and answers through heightForWidth; a
 * single line has a fixed hint.
 */
#include "ui/preferences/ThemedText.h"

#include "ui/kit/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace quill {

ThemedText::ThemedText(QString text, QFont font, DynamicColor colour, double opacity, bool wraps,
                       QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_colour(std::move(colour))
    , m_opacity(opacity)
    , m_wraps(wraps) {
    setFont(font);
    setAccessibleName(m_text);
    QSizePolicy policy(wraps ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Layouts ask for heightForWidth only when the size policy carries this flag.
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
}

void ThemedText::setText(const QString& text) {
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    // The new text may need another size, so the layout has to ask again; update() alone would
    // only repaint.
    updateGeometry();
    update();
}

int ThemedText::flags() const {
    return Qt::AlignLeft | Qt::AlignVCenter | (m_wraps ? Qt::TextWordWrap : Qt::TextSingleLine);
}

QSize ThemedText::sizeHint() const {
    const QFontMetrics metrics(font());
    if (m_wraps) {
        // 200 is just a starting width; the layout asks again with the real one.
        return {200, heightForWidth(200)};
    }
    return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
}

QSize ThemedText::minimumSizeHint() const {
    if (m_wraps) {
        return {40, QFontMetrics(font()).height()};
    }
    return sizeHint();
}

int ThemedText::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    // The height of 10000 only leaves room for the lines; the result is the height they take up.
    return metrics.boundingRect(QRect(0, 0, width, 10000), flags(), m_text).height();
}

void ThemedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(theme::withOpacity(theme::resolve(m_colour), m_opacity));
    painter.drawText(rect(), flags(), m_text);
}

} // namespace quill
