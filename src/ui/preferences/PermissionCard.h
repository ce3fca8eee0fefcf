#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"

#include <QAbstractButton>

namespace quill {

class PressFeedback;

/// A permission's card on the configuration page: a dot (green when granted), the permission's name,
/// a one-line explanation and the status with an arrow; the whole card opens the desktop's settings.
class PermissionCard final : public QAbstractButton {
    Q_OBJECT
public:
    PermissionCard(QString label, QString detail, Clock& clock, QWidget* parent = nullptr);

    void setGranted(bool granted);
    [[nodiscard]] bool isGranted() const { return m_granted; }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] double hoverProgress() const { return m_hover.value(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QString m_label;
    QString m_detail;
    bool m_granted = false;
    PressFeedback* m_feedback; // owned by this widget (Qt parent)
    ClockAnimation m_hover;
};

} // namespace quill
