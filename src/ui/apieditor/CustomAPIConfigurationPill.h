#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"

#include <QAbstractButton>
#include <QString>

namespace quill {

class PressFeedback;

/// The capsule that stands for one saved custom preset: its name, a check mark when it is active, a
/// pencil while it is edited, hovered or focused, and a border while it is edited. Pressing it runs
/// the page's edit action (`clicked()`).
class CustomAPIConfigurationPill final : public QAbstractButton {
    Q_OBJECT
public:
    CustomAPIConfigurationPill(QString name, bool active, bool editing, Clock& clock,
                               QWidget* parent = nullptr);

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] bool isEditing() const { return m_editing; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updatePencil();
    [[nodiscard]] QFont labelFont() const;

    QString m_name;
    bool m_active;
    bool m_editing;
    PressFeedback* m_feedback; // owned by this widget (Qt parent)
    ClockAnimation m_pencil;   // 0 hidden … 1 shown
};

} // namespace quill
