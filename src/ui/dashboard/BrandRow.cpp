/*
 * Lays out the logo, the word mark and the badge in a centred line, with a failure line kept
 * hidden below it. The logo's signal carries no value, so the row reads the cause back from the
 * logo each time and shows or hides the line by whether there is one.
 */
#include "ui/dashboard/BrandRow.h"

#include "ui/dashboard/DashboardMetrics.h"
#include "ui/dashboard/EarlyBirdBadge.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SystemColors.h"
#include "ui/preferences/ThemedText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quill {

namespace m = dashboard_metrics;

BrandRow::BrandRow(CompactLogo::Environment logo, QWidget* parent)
    : QWidget(parent)
    , m_logo(new CompactLogo(logo))
    , m_badge(new EarlyBirdBadge(logo.clock))
    , m_diagnosticsFailure(new ThemedText(CompactLogo::kDiagnosticsNotSaved, fonts::brand(11),
                                          system_colors::kSecondaryLabel, 1.0, true)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* box = new QHBoxLayout;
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
    // The box has no parent widget until here. Joining the column makes this row the parent of the
    // logo, the word mark and the badge, which were created without one.
    column->addLayout(box);
    // A diagnostics switch the settings file refused is told here until one is stored: the long press
    // that made it has ended by the time anyone reads it.
    m_diagnosticsFailure->setAccessibleName(CompactLogo::kDiagnosticsNotSaved);
    // Hidden explicitly, so that showing the row does not bring it up; while hidden it takes no
    // room in the layout.
    m_diagnosticsFailure->hide();
    column->addWidget(m_diagnosticsFailure, 0, Qt::AlignHCenter);
    connect(m_logo, &CompactLogo::diagnosticsSaveFailureChanged, this, &BrandRow::showDiagnosticsFailure);
}

void BrandRow::showDiagnosticsFailure() {
    const auto& cause = m_logo->diagnosticsSaveFailure();
    m_diagnosticsFailure->setToolTip(cause.value_or(QString()));
    m_diagnosticsFailure->setVisible(cause.has_value());
}

} // namespace quill
