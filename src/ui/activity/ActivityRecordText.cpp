#include "ui/activity/ActivityRecordText.h"

#include "ui/activity/ActivityMetrics.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace quill {

namespace a = activity_metrics;

namespace {

/// One line: line breaks read as spaces, the tail cut to the width.
QString oneLine(const QString& text, const QFont& font, int width) {
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return QFontMetrics(font).elidedText(flat, Qt::ElideRight, width);
}

} // namespace

ActivityRecordText::ActivityRecordText(QString original, QString translation, QWidget* parent)
    : QWidget(parent)
    , m_original(std::move(original))
    , m_translation(std::move(translation)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(m_translation);
}

QSize ActivityRecordText::sizeHint() const {
    const QFontMetrics top(fonts::brand(a::kOriginalSize));
    const QFontMetrics bottom(fonts::brand(a::kTranslationSize));
    return {std::max(top.horizontalAdvance(m_original), bottom.horizontalAdvance(m_translation)),
            top.height() + a::kRecordLineSpacing + bottom.height()};
}

QSize ActivityRecordText::minimumSizeHint() const {
    return {40, sizeHint().height()};
}

void ActivityRecordText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont top = fonts::brand(a::kOriginalSize);
    const QFont bottom = fonts::brand(a::kTranslationSize);
    const int topHeight = QFontMetrics(top).height();
    painter.setFont(top);
    painter.setPen(theme::resolve(system_colors::kPrimaryLabel));
    painter.drawText(QRect(0, 0, width(), topHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     oneLine(m_original, top, width()));
    painter.setFont(bottom);
    painter.setPen(theme::resolve(system_colors::kSecondaryLabel));
    painter.drawText(QRect(0, topHeight + a::kRecordLineSpacing, width(), QFontMetrics(bottom).height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     oneLine(m_translation, bottom, width()));
}

} // namespace quill
