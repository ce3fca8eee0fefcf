#pragma once

#include "core/async/Clock.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace quill {

class PermissionCard;

/// The configuration page: the "系统权限" header with the Accessibility card, then the custom-API
/// editor.
class ConfigurationPage final : public QWidget {
    Q_OBJECT
public:
    ConfigurationPage(std::unique_ptr<QWidget> apiEditor, std::function<void()> openAccessibilitySettings,
                      Clock& clock, QWidget* parent = nullptr);

    void setAccessibilityGranted(bool granted);
    [[nodiscard]] PermissionCard& accessibilityCard() const { return *m_card; }
    [[nodiscard]] QWidget& apiEditor() const { return *m_apiEditor; }

private:
    PermissionCard* m_card;
    QWidget* m_apiEditor;
};

} // namespace quill
