#include "ui/activity/ActivityChart.h"

#include "ui/activity/ActivityMetrics.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace quill {

namespace a = activity_metrics;

namespace {

QColor primary() {
    return theme::resolve(system_colors::kPrimaryLabel);
}

QColor secondary() {
    return theme::resolve(system_colors::kSecondaryLabel);
}

double lineHeight(int pixelSize, QFont::Weight weight = QFont::Normal) {
    return QFontMetricsF(fonts::brand(pixelSize, weight)).height();
}

double figureHeight() {
    return lineHeight(a::kFigureCaptionSize) + a::kFigureSpacing +
           lineHeight(a::kFigureValueSize, QFont::Bold);
}

double columnHeight() {
    return a::kBarAreaHeight + a::kColumnInnerSpacing + lineHeight(a::kColumnLabelSize);
}

/// Draws `text` in `box`, shrinking the font down to `minimumScale` of `pixelSize` when it is too wide.
void drawFitted(QPainter& painter, const QRectF& box, const QString& text, int pixelSize,
                QFont::Weight weight, double minimumScale, Qt::Alignment alignment) {
    QFont font = fonts::brand(pixelSize, weight);
    const double natural = QFontMetricsF(font).horizontalAdvance(text);
    if (natural > box.width() && natural > 0) {
        const double scale = std::max(minimumScale, box.width() / natural);
        font.setPixelSize(std::max(1, static_cast<int>(pixelSize * scale)));
    }
    painter.setFont(font);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, alignment | Qt::TextSingleLine, shown);
}

} // namespace

ActivityChart::ActivityChart(ActivityChartLabels labels, const Clock& clock, std::optional<QTimeZone> zone,
                             QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(labels))
    , m_clock(clock)
    , m_zone(std::move(zone)) {
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ActivityChart::reset(ActivityChartLabels labels) {
    const TypingActivitySnapshot snapshot = m_model.snapshot();
    const bool unavailable = m_model.isUnavailable();
    m_model = ActivityChartModel(std::move(labels));
    m_model.setSnapshot(snapshot, unavailable);
    update();
}

void ActivityChart::setSnapshot(const TypingActivitySnapshot& snapshot, bool unavailable) {
    m_model.setSnapshot(snapshot, unavailable);
    update();
}

void ActivityChart::setRange(TypingChartRange range) {
    m_model.setRange(range);
    update();
}

void ActivityChart::selectColumn(int index) {
    const auto buckets = m_model.buckets(m_clock.now(), zone());
    if (index >= 0 && index < buckets.size()) {
        m_model.select(buckets.at(index));
    } else {
        m_model.clearSelection();
    }
    update();
}

QTimeZone ActivityChart::zone() const {
    return m_zone.value_or(QTimeZone::systemTimeZone());
}

QSize ActivityChart::sizeHint() const {
    const double height = 2 * a::kChartVerticalPadding +
                          std::max<double>(figureHeight(), a::kRangeSegmentHeight + 4) + a::kChartSpacing +
                          columnHeight() + a::kChartSpacing + lineHeight(a::kFootnoteSize);
    return {400, static_cast<int>(std::ceil(height))};
}

QSize ActivityChart::minimumSizeHint() const {
    return {240, sizeHint().height()};
}

ActivityChart::Layout ActivityChart::layout(int columnCount) const {
    Layout out;
    const double width = this->width();
    double y = a::kChartVerticalPadding;
    const double headerHeight =
        std::max<double>(figureHeight(), a::kRangeSegmentHeight + 2 * a::kRangePadding);
    out.rangeSwitch =
        QRectF(width - a::kRangeWidth, y, a::kRangeWidth, a::kRangeSegmentHeight + 2 * a::kRangePadding);
    out.figures = QRectF(0, y, std::max(0.0, width - a::kRangeWidth - a::kHeaderSpacing), headerHeight);
    y += headerHeight + a::kChartSpacing;
    const int n = std::max(1, columnCount);
    const double columnWidth = std::max(0.0, (width - a::kColumnSpacing * (n - 1)) / n);
    for (int i = 0; i < columnCount; ++i) {
        out.columns.append(QRectF(i * (columnWidth + a::kColumnSpacing), y, columnWidth, columnHeight()));
    }
    y += columnHeight() + a::kChartSpacing;
    out.footnote = QRectF(0, y, width, lineHeight(a::kFootnoteSize));
    return out;
}

void ActivityChart::paintFigure(QPainter& painter, const QRectF& box, const QString& caption,
                                qint64 value) const {
    painter.setPen(secondary());
    const double captionHeight = lineHeight(a::kFigureCaptionSize);
    drawFitted(painter, QRectF(box.left(), box.top(), box.width(), captionHeight), caption,
               a::kFigureCaptionSize, QFont::Normal, 1.0, Qt::AlignLeft | Qt::AlignVCenter);
    painter.setPen(primary());
    drawFitted(painter,
               QRectF(box.left(), box.top() + captionHeight + a::kFigureSpacing, box.width(),
                      lineHeight(a::kFigureValueSize, QFont::Bold)),
               m_model.figureText(value), a::kFigureValueSize, QFont::Bold, a::kFigureMinimumScale,
               Qt::AlignLeft | Qt::AlignVCenter);
}

void ActivityChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QDateTime now = m_clock.now();
    const auto buckets = m_model.buckets(now, zone());
    const qint64 scale = ActivityChartModel::scale(buckets);
    const Layout box = layout(static_cast<int>(buckets.size()));

    // Figures: today, then the total, each as wide as its widest text needs.
    const auto figureWidth = [this](const QString& caption, qint64 value) {
        return std::max(QFontMetricsF(fonts::brand(a::kFigureCaptionSize)).horizontalAdvance(caption),
                        QFontMetricsF(fonts::brand(a::kFigureValueSize, QFont::Bold))
                            .horizontalAdvance(m_model.figureText(value))) +
               2.0;
    };
    const QString todayTitle = QStringLiteral("今日");
    const double todayWidth =
        std::min(box.figures.width(), figureWidth(todayTitle, m_model.snapshot().today));
    paintFigure(painter, QRectF(box.figures.left(), box.figures.top(), todayWidth, box.figures.height()),
                todayTitle, m_model.snapshot().today);
    const double totalLeft = box.figures.left() + todayWidth + a::kHeaderSpacing;
    const double totalWidth =
        std::max(0.0, std::min(box.figures.right() - totalLeft,
                               figureWidth(m_model.labels().totalTitle, m_model.snapshot().total)));
    paintFigure(painter, QRectF(totalLeft, box.figures.top(), totalWidth, box.figures.height()),
                m_model.labels().totalTitle, m_model.snapshot().total);

    // Range switch.
    QPainterPath track;
    track.addRoundedRect(box.rangeSwitch, a::kRangeOuterRadius, a::kRangeOuterRadius);
    painter.fillPath(track, theme::withOpacity(primary(), a::kRangeTrackOpacity));
    const QRectF inner =
        box.rangeSwitch.adjusted(a::kRangePadding, a::kRangePadding, -a::kRangePadding, -a::kRangePadding);
    const double segmentWidth = (inner.width() - a::kRangeSpacing) / 2.0;
    for (int i = 0; i < 2; ++i) {
        const TypingChartRange range = kTypingChartRanges.at(i);
        const QRectF segment(inner.left() + i * (segmentWidth + a::kRangeSpacing), inner.top(), segmentWidth,
                             inner.height());
        if (range == m_model.range()) {
            QPainterPath selected;
            selected.addRoundedRect(segment, a::kRangeInnerRadius, a::kRangeInnerRadius);
            painter.fillPath(selected, theme::withOpacity(primary(), a::kRangeSelectedOpacity));
        }
        painter.setPen(primary());
        painter.setFont(fonts::brand(a::kRangeFontSize));
        painter.drawText(segment, Qt::AlignCenter, rawValue(range));
    }

    // Columns.
    for (int i = 0; i < buckets.size(); ++i) {
        const TypingBucket& bucket = buckets.at(i);
        const QRectF column = box.columns.at(i);
        const double bottom = column.top() + a::kBarAreaHeight;
        const double fill = ActivityChartModel::fillHeight(bucket.words, scale);
        const bool selected = m_model.selected() && m_model.selected()->start == bucket.start;
        if (fill > 0.0) {
            painter.fillRect(
                QRectF(column.left(), bottom - fill, column.width(), fill),
                theme::withOpacity(primary(), selected ? a::kSelectedFillOpacity : a::kFillOpacity));
        }
        const QColor cap =
            bucket.words >= 1 ? primary() : theme::withOpacity(secondary(), a::kEmptyCapOpacity);
        painter.fillRect(QRectF(column.left(), bottom - fill - a::kCapHeight, column.width(), a::kCapHeight),
                         cap);
        painter.setPen(secondary());
        drawFitted(painter,
                   QRectF(column.left(), bottom + a::kColumnInnerSpacing, column.width(),
                          lineHeight(a::kColumnLabelSize)),
                   m_model.label(bucket), a::kColumnLabelSize, QFont::Normal, a::kColumnLabelMinimumScale,
                   Qt::AlignHCenter | Qt::AlignVCenter);
    }

    painter.setPen(secondary());
    drawFitted(painter, box.footnote, m_model.footnote(now, zone()), a::kFootnoteSize, QFont::Normal, 1.0,
               Qt::AlignLeft | Qt::AlignTop);
}

int ActivityChart::columnAt(const QPointF& pos) const {
    const auto buckets = m_model.buckets(m_clock.now(), zone());
    const Layout box = layout(static_cast<int>(buckets.size()));
    for (int i = 0; i < box.columns.size(); ++i) {
        if (box.columns.at(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

void ActivityChart::mouseMoveEvent(QMouseEvent* event) {
    const int column = columnAt(event->position());
    const bool wasSelected = m_model.selected().has_value();
    if (column >= 0) {
        selectColumn(column);
    } else if (wasSelected) {
        m_model.clearSelection();
        update();
    }
    const Layout box = layout(0);
    setCursor(box.rangeSwitch.contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ActivityChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const Layout box = layout(0);
    if (box.rangeSwitch.contains(event->position())) {
        const bool second = event->position().x() >= box.rangeSwitch.center().x();
        setRange(kTypingChartRanges.at(second ? 1 : 0));
        return;
    }
    if (const int column = columnAt(event->position()); column >= 0) {
        selectColumn(column);
    }
}

void ActivityChart::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (m_model.selected()) {
        m_model.clearSelection();
        update();
    }
}

} // namespace quill
