/*
 * Stacks a message, a painted disclosure button and a details label. The details show when two
 * flags agree: setReport() sets whether there are any, setDetailsExpanded() whether they are
 * unfolded, and both methods then apply the same condition. setReport() leaves the unfolding as it
 * is, so the owner folds the details itself when a new report comes.
 */
#include "ui/apieditor/CustomAPIFailureReport.h"

#include "ui/apieditor/CustomAPIEditorMetrics.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/LineSymbol.h"
#include "ui/kit/PaintedButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemedLabel.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quill {

namespace m = custom_api_metrics;

CustomAPIFailureReport::CustomAPIFailureReport(Clock& clock, QWidget* parent)
    : QWidget(parent) {
    auto* report = new QVBoxLayout(this);
    report->setContentsMargins(0, m::kMessageTopPadding, 0, 0);
    report->setSpacing(m::kReportSpacing);
    m_message = new ThemedLabel(QString(), fonts::brand(m::kMessageFontSize), system_colors::kSecondaryLabel);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    report->addWidget(m_message);
    // The painter reads m_expanded at paint time, so the chevron follows the flag after a plain
    // update().
    m_toggle = new PaintedButton(
        [this](QPainter& painter, const QRectF& bounds, const auto& adjust) {
            const QColor colour = adjust(theme::resolve(system_colors::kSecondaryLabel));
            // The chevron's box runs from 1 to 9 and the caption starts at 14, which leaves a gap
            // of 5.
            const QRectF box(1, bounds.center().y() - 4, 8, 8);
            line_symbol::paint(painter, box,
                               m_expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                               colour);
            painter.setFont(fonts::brand(m::kMessageFontSize));
            painter.setPen(colour);
            painter.drawText(QRectF(14, 0, bounds.width() - 14, bounds.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("错误详情"));
        },
        QSize(90, 18), PressStyle::quiet, clock);
    m_toggle->setAccessibleName(QStringLiteral("错误详情"));
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { setDetailsExpanded(!m_expanded); });
    report->addWidget(m_toggle, 0, Qt::AlignLeft);
    m_details = new ThemedLabel(QString(), fonts::brand(m::kMessageFontSize), system_colors::kSecondaryLabel);
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    report->addWidget(m_details);
}

void CustomAPIFailureReport::setReport(const QString& message, const std::optional<QString>& details) {
    m_message->setText(message);
    // It is the presence of details that counts, not their length: an empty string still shows the
    // toggle, and a missing value hides both toggle and label.
    m_hasDetails = details.has_value();
    m_toggle->setVisible(m_hasDetails);
    m_details->setText(details.value_or(QString()));
    m_details->setVisible(m_hasDetails && m_expanded);
}

void CustomAPIFailureReport::setDetailsExpanded(bool expanded) {
    m_expanded = expanded;
    m_details->setVisible(m_hasDetails && m_expanded);
    // The label's visibility does not repaint the button, whose chevron has to turn.
    m_toggle->update();
}

} // namespace quill
