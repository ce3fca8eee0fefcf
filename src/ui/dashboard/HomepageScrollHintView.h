#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"

#include <QImage>
#include <QWidget>

namespace quill {

/// The small chevron at the bottom of the home page that says there is more below. It bobs slowly
/// while motion is wanted and reduce motion is off, and fades in and out as the host presents it.
class HomepageScrollHintView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDriftSeconds = 1.9;
    static constexpr double kDriftOffset = 2.0;
    static constexpr double kDriftOpacity = 0.62;
    static constexpr Nanoseconds kDriftFramePeriod = std::chrono::nanoseconds(1000000000 / 15);
    static constexpr double kBottomPadding = 10.0;

    /// `clock` must outlive the view.
    explicit HomepageScrollHintView(Clock& clock, QWidget* parent = nullptr);

    void setMotionActive(bool active);
    [[nodiscard]] bool motionActive() const { return m_motionActive; }
    /// Shows or hides the hint with a short fade (none with reduce motion).
    void setPresented(bool presented);
    [[nodiscard]] bool isPresented() const { return m_presented; }

    /// 0 at rest, 1 at the low point of the bob.
    [[nodiscard]] double drift() const { return m_drift.value(); }
    [[nodiscard]] bool isBobbing() const { return m_bobbing; }
    [[nodiscard]] double presence() const { return m_presence.value(); }
    [[nodiscard]] QSize sizeHint() const override { return {28, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] bool moves() const;
    void restartBob();
    void bobTowards(double target);
    /// The chevron drawn once per colour and pixel ratio, at every quarter pixel of the bob's drop.
    const QImage& sheet(const QColor& colour, double ratio);

    ClockAnimation m_drift;
    ClockAnimation m_presence;
    bool m_motionActive = false;
    bool m_presented = true;
    bool m_bobbing = false;
    QImage m_sheet;
    QRgb m_sheetColour = 0;
    double m_sheetRatio = 0.0;
};

} // namespace quill
