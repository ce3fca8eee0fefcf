#pragma once

#include "core/async/Clock.h"
#include "ui/activity/ActivityChartModel.h"

#include <QTimeZone>
#include <QWidget>
#include <optional>

namespace quill {

/// The bar chart at the top of the activity page, drawn by hand: today's figure and a total, the
/// week/month switch, one column per period (hover or click shows its count in the footnote) and a
/// one-line footnote. Colours come from the current appearance at paint time.
class ActivityChart final : public QWidget {
    Q_OBJECT
public:
    /// `clock` gives "now"; days are local to `zone` (the system's zone when absent).
    ActivityChart(ActivityChartLabels labels, const Clock& clock,
                  std::optional<QTimeZone> zone = std::nullopt, QWidget* parent = nullptr);

    /// Starts over with other labels: range week, nothing selected (another series is another chart).
    void reset(ActivityChartLabels labels);
    void setSnapshot(const TypingActivitySnapshot& snapshot, bool unavailable);
    [[nodiscard]] const ActivityChartModel& model() const { return m_model; }
    void setRange(TypingChartRange range);
    /// Selects the period at `index` (hover and click do the same).
    void selectColumn(int index);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Layout {
        QRectF figures;
        QRectF rangeSwitch;
        QList<QRectF> columns;
        QRectF footnote;
    };
    [[nodiscard]] Layout layout(int columnCount) const;
    [[nodiscard]] int columnAt(const QPointF& pos) const;
    [[nodiscard]] QTimeZone zone() const;
    void paintFigure(QPainter& painter, const QRectF& box, const QString& caption, qint64 value) const;

    ActivityChartModel m_model;
    const Clock& m_clock;
    std::optional<QTimeZone> m_zone;
};

} // namespace quill
