#include "ui/kit/SettingsRow.h"

#include "ui/kit/SettingsMetrics.h"

#include <QHBoxLayout>
#include <QSpacerItem>

namespace quill {

namespace m = settings_metrics;

SettingsRow::SettingsRow(QWidget* leading, QWidget* trailing, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(m::kRowHorizontalPadding, m::kRowVerticalPadding, m::kRowHorizontalPadding,
                               m::kRowVerticalPadding);
    // Box layouts put no spacing next to a spacer item, so the spacer carries it.
    layout->setSpacing(0);
    // A label that grows (a wrapping subtitle) takes the free width; others leave it to the spacer.
    const bool grows = (leading->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) != 0;
    layout->addWidget(leading, grows ? 1 : 0, Qt::AlignVCenter);
    layout->addSpacerItem(new QSpacerItem(m::kRowSpacing + m::kRowMinimumSpacer + m::kRowSpacing, 0,
                                          QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
}

} // namespace quill
