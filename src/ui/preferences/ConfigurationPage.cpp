/*
 * Stacks the permission card and the editor it is given in one column, and turns a click on the
 * card into the caller's callback. The page does not look up the permission itself: the state
 * shown is whatever `setAccessibilityGranted` last passed to the card.
 */
#include "ui/preferences/ConfigurationPage.h"

#include "ui/kit/SettingsSectionHeader.h"
#include "ui/preferences/PermissionCard.h"
#include "ui/preferences/PreferencesMetrics.h"

#include <QVBoxLayout>

namespace quill {

namespace m = preferences_metrics;

// `apiEditor` must hold a widget, because the accessor of the same name dereferences the pointer.
ConfigurationPage::ConfigurationPage(std::unique_ptr<QWidget> apiEditor,
                                     std::function<void()> openAccessibilitySettings, Clock& clock,
                                     QWidget* parent)
    : QWidget(parent)
    , m_card(new PermissionCard(QStringLiteral("辅助功能"),
                                QStringLiteral("识别触发手势，并安全写回翻译结果"), clock))
    , m_apiEditor(apiEditor.release()) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(m::kConfigHorizontalPadding, m::kConfigVerticalPadding,
                             m::kConfigHorizontalPadding, m::kConfigVerticalPadding);
    page->setSpacing(m::kConfigSpacing);
    auto* permissions = new QVBoxLayout;
    permissions->setContentsMargins(0, 0, 0, 0);
    permissions->setSpacing(0);
    permissions->addWidget(new SettingsSectionHeader(QStringLiteral("系统权限")));
    permissions->addWidget(m_card);
    page->addLayout(permissions);
    page->addWidget(m_apiEditor); // the layout's widget takes the ownership
    // Takes up the spare height, so the card and the editor stay at the top.
    page->addStretch(1);
    // An empty callback is allowed; the click then does nothing.
    connect(m_card, &QAbstractButton::clicked, this, [open = std::move(openAccessibilitySettings)] {
        if (open) {
            open();
        }
    });
}

void ConfigurationPage::setAccessibilityGranted(bool granted) {
    m_card->setGranted(granted);
}

} // namespace quill
