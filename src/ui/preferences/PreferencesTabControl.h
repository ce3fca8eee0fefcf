#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"

#include <QStringList>
#include <QWidget>
#include <optional>

namespace quill {

/// The segmented tab bar of the preferences window: a 300 × 52 control with a 42-point track, a pill
/// that slides to the selected segment and a hover highlight that fades in. A completed click on a
/// segment selects it and emits `activated` (also for the selected one); releasing elsewhere cancels.
/// From the keyboard it takes Tab focus; Left/Right (Home/End) select and activate a segment.
class PreferencesTabControl final : public QWidget {
    Q_OBJECT
public:
    PreferencesTabControl(QStringList labels, Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] const QStringList& labels() const { return m_labels; }
    [[nodiscard]] int selectedSegment() const { return m_selectedSegment; }
    /// Selects from code: stores the segment and slides the pill there (jumps while hidden).
    void selectSegment(int segment);
    [[nodiscard]] double selectedPosition() const { return m_selectedPosition.value(); }
    [[nodiscard]] double hoverProgress() const { return m_hoverProgress.value(); }
    [[nodiscard]] std::optional<int> hoveredSegment() const { return m_hoveredSegment; }
    [[nodiscard]] std::optional<int> pressedSegment() const { return m_pressedSegment; }

    [[nodiscard]] QRectF trackRect() const;
    [[nodiscard]] QRectF pillRect(double position) const;
    /// The segment under `point` (inside the track only).
    [[nodiscard]] std::optional<int> segmentAt(QPointF point) const;

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void activated(int segment);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void nameSelection();
    void hoverAt(QPointF point);
    void animateHover(double target);
    void updateCursor(QPointF point);

    QStringList m_labels;
    std::optional<int> m_hoveredSegment;
    std::optional<int> m_pressedSegment;
    std::optional<int> m_pressOrigin;
    int m_selectedSegment = 0;
    ClockAnimation m_hoverProgress;
    ClockAnimation m_selectedPosition;
};

} // namespace quill
