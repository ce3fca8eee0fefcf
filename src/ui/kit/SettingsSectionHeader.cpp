/*
 * Measures and paints a one-line section title. `sizeHint` and `paintEvent` share the same font,
 * upper-cased text and paddings, so a change to one must be matched in the other or the title is
 * cut off.
 */
#include "ui/kit/SettingsSectionHeader.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/SettingsMetrics.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace quill {

namespace m = settings_metrics;

SettingsSectionHeader::SettingsSectionHeader(QString title, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title)) {
    // Assistive tools get the title in its given case; the capitals are only drawn.
    setAccessibleName(m_title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont SettingsSectionHeader::titleFont() const {
    QFont font = fonts::brand(m::kHeaderFontSize, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, m::kHeaderTracking);
    return font;
}

QSize SettingsSectionHeader::sizeHint() const {
    const QFontMetrics metrics(titleFont());
    // A title 80 wide and 14 high asks for 88 × 20.
    return {metrics.horizontalAdvance(displayedTitle()) + 2 * m::kHeaderHorizontalPadding,
            metrics.height() + m::kHeaderBottomPadding};
}

void SettingsSectionHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(titleFont());
    painter.setPen(theme::resolve(system_colors::kTertiaryLabel));
    // The bottom padding is taken off first, so the text is centred in the space above it.
    const QRect area = rect().adjusted(m::kHeaderHorizontalPadding, 0, -m::kHeaderHorizontalPadding,
                                       -m::kHeaderBottomPadding);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, displayedTitle());
}

} // namespace quill
