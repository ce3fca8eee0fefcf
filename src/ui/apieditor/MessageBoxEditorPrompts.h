#pragma once

#include "presets/CustomAPIEditorPrompts.h"

#include <QPointer>
#include <QWidget>

namespace quill {

/// The editor's questions as application-modal message boxes over `parent`'s window.
class MessageBoxEditorPrompts final : public CustomAPIEditorPrompts {
public:
    explicit MessageBoxEditorPrompts(QWidget* parent = nullptr);

    void setParent(QWidget* parent) { m_parent = parent; }

    [[nodiscard]] LeaveChoice askToSaveChanges(const QString& message, const QString& informative) override;
    [[nodiscard]] bool confirmRemoval(const QString& message, const QString& informative) override;
    [[nodiscard]] std::optional<QString> askForName(const QString& message, const QString& current) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace quill
