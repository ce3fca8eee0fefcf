/*
 * Draws a button labelled with the current choice and opens a menu of entries below it when
 * clicked. Choosing an entry only emits chosen with its index; the label stays until the owner
 * calls setLabel, which also renews the size and the accessible name.
 */
#include "ui/preferences/SettingsDropdown.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/PressFeedback.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/preferences/PreferencesMetrics.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace quill {

namespace m = preferences_metrics;

SettingsDropdown::SettingsDropdown(QStringList entries, Clock& clock, QWidget* parent)
    : QAbstractButton(parent)
    , m_entries(std::move(entries))
    , m_feedback(new PressFeedback(*this, PressStyle::refined, clock)) {
    // sizeHint and paintEvent both use this font, so the measured text matches the drawn one.
    setFont(fonts::brand(m::kDropdownLabelSize));
    // Focus comes by Tab only, so a mouse click does not move it here.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &SettingsDropdown::openMenu);
}

void SettingsDropdown::setLabel(const QString& label) {
    if (label == m_label) {
        return;
    }
    m_label = label;
    setAccessibleName(label);
    // The width depends on the label, so the layout has to ask for sizeHint again; update() alone
    // would only repaint at the old width.
    updateGeometry();
    update();
}

QSize SettingsDropdown::sizeHint() const {
    const QFontMetrics metrics(font());
    // A label 60 wide with a padding of 10 gives 60 + 20 + 1 = 81.
    return {metrics.horizontalAdvance(m_label) + 2 * m::kDropdownHorizontalPadding + 1,
            metrics.height() + 2 * m::kDropdownVerticalPadding};
}

void SettingsDropdown::openMenu() {
    QMenu menu(this);
    for (int i = 0; i < m_entries.size(); ++i) {
        QString title = m_entries.at(i);
        // QMenu reads a single & as a shortcut mark, so "A&B" is passed as "A&&B" to appear as
        // written.
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = menu.addAction(title);
        // The index is captured by value, so entries with equal titles stay distinct.
        connect(action, &QAction::triggered, this, [this, i] { Q_EMIT chosen(i); });
    }
    // Blocks in a nested event loop until the menu closes, which lets the menu live on the stack.
    // Dismissing it triggers no action and emits nothing.
    menu.exec(mapToGlobal(QPoint(0, height())));
}

void SettingsDropdown::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Comes before any drawing, because painter settings affect only what is drawn after them.
    m_feedback->applyTo(painter);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), m::kDropdownCornerRadius, m::kDropdownCornerRadius);
    painter.fillPath(background, m_feedback->adjust(theme::resolve(m::kDropdownFill)));
    painter.setFont(font());
    painter.setPen(theme::withOpacity(m_feedback->adjust(theme::resolve(system_colors::kPrimaryLabel)),
                                      m::kDropdownLabelOpacity));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_label);
    focus_ring::paint(painter, *this, focus_ring::roundedRect(QRectF(rect()), m::kDropdownCornerRadius));
}

} // namespace quill
