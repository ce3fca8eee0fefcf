#include "ui/dashboard/BrandRow.h"

#include "ui/dashboard/DashboardMetrics.h"
#include "ui/dashboard/EarlyBirdBadge.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SystemColors.h"
#include "ui/preferences/ThemedText.h"

#include <QHBoxLayout>

namespace quill {

namespace m = dashboard_metrics;

BrandRow::BrandRow(CompactLogo::Environment logo, QWidget* parent)
    : QWidget(parent)
    , m_logo(new CompactLogo(logo))
    , m_badge(new EarlyBirdBadge(logo.clock)) {
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(m::kBrandSpacing);
    box->addStretch(1);
    m_logo->setFixedSize(m::kLogoSize, m::kLogoSize);
    box->addWidget(m_logo, 0, Qt::AlignVCenter);
    QFont wordMarkFont = fonts::brand(m::kWordMarkSize, QFont::Bold);
    wordMarkFont.setLetterSpacing(QFont::AbsoluteSpacing, m::kWordMarkTracking);
    auto* wordMark = new ThemedText(QStringLiteral("Quillorane"), wordMarkFont, system_colors::kPrimaryLabel);
    box->addWidget(wordMark, 0, Qt::AlignVCenter);
    box->addWidget(m_badge, 0, Qt::AlignVCenter);
    box->addStretch(1);
}

} // namespace quill
