#pragma once

#include "core/async/Clock.h"
#include "ui/activity/ActivityChartModel.h"

#include <QAccessible>
#include <QRect>
#include <QTimeZone>
#include <QWidget>
#include <optional>

namespace quill {

/// The bar chart at the top of the activity page, drawn by hand: today's figure and a total, the
/// week/month switch, one column per period (hover or click shows its count in the footnote) and a
/// one-line footnote. Colours come from the current appearance at paint time.
///
/// From the keyboard the chart is two stops in the Tab order: the range switch (Left/Right/Home/End
/// pick a range, Space or Return flips it) and the columns (Left/Right/Home/End select a period, as the
/// pointer does). Screen readers see the figures, the two range segments, one button per column and
/// the footnote as the chart's children.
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

    /// Where the keyboard is inside the chart while it has the focus.
    enum class KeyboardPart { rangeSwitch, columns };
    [[nodiscard]] KeyboardPart keyboardPart() const { return m_keyboardPart; }

    /// One element a screen reader sees inside the chart; `rect` is in the chart's coordinates.
    struct AccessibleItem {
        QAccessible::Role role = QAccessible::StaticText;
        QString name;
        QRect rect;
        bool pressable = false;
        bool checkable = false;
        bool checked = false;
        bool selected = false;
        bool focused = false;
    };
    [[nodiscard]] QList<AccessibleItem> accessibleItems() const;
    /// Presses the item at `index` as a click would (range segments and columns; others do nothing).
    void pressAccessibleItem(int index);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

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
    [[nodiscard]] QRectF rangeSegment(const Layout& box, int index) const;
    /// Boxes of the two figures, today first.
    [[nodiscard]] std::pair<QRectF, QRectF> figureBoxes(const Layout& box) const;
    /// The selected column, else the period holding today (else the last one); -1 without columns.
    [[nodiscard]] int keyboardColumn(const QList<TypingBucket>& buckets) const;
    void moveKeyboardTo(KeyboardPart part);
    void tellAssistiveTechnology();
    void paintFigure(QPainter& painter, const QRectF& box, const QString& caption, qint64 value) const;

    ActivityChartModel m_model;
    const Clock& m_clock;
    std::optional<QTimeZone> m_zone;
    KeyboardPart m_keyboardPart = KeyboardPart::rangeSwitch;
};

} // namespace quill
