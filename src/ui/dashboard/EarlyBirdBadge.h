#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"

#include <QPointer>
#include <QWidget>

namespace quill {

/// The small "Early Bird" capsule after the word mark. It springs in when it appears; while the
/// pointer rests on it a note about the coming benefits floats beside it.
class EarlyBirdBadge final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kText = QStringLiteral("Early Bird");
    static inline const QString kNote = QStringLiteral("正式上线后将解锁专属权益");

    explicit EarlyBirdBadge(Clock& clock, QWidget* parent = nullptr);
    ~EarlyBirdBadge() override;

    /// The widget the hover note is laid on, so that it may reach past the badge's row.
    void setNoteHost(QWidget* host);

    [[nodiscard]] bool isHovering() const { return m_isHovering; }
    [[nodiscard]] bool hasAppeared() const { return m_hasAppeared; }
    /// The hover note while it exists.
    [[nodiscard]] QWidget* note() const { return m_note; }
    void setHovering(bool hovering);

    /// The entrance's progress `seconds` after the badge appeared: a spring from 0 to 1 (response
    /// 0.45 s, damping fraction 0.65), which overshoots a little.
    [[nodiscard]] static double entrance(double seconds);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placeNote();

    bool m_isHovering = false;
    bool m_hasAppeared = false;
    ClockAnimation m_entrance;
    ClockAnimation m_noteOpacity;
    QPointer<QWidget> m_noteHost;
    QPointer<QWidget> m_note;
};

} // namespace quill
