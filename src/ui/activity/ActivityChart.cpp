/*
 * Draws two figures, a range switch, a bar for each time bucket and a footnote, and lets the
 * pointer, the keyboard and assistive technology work them. m_model holds the snapshot, the range
 * and the selection; buckets are computed anew from the clock and zone at each use, and layout
 * turns their number into rectangles. Painting, hit testing and accessible items share those
 * rectangles, so they agree on where things are. m_keyboardPart tells whether the keyboard is on
 * the switch or the columns. After a change to the model the widget has to call update itself.
 */
#include "ui/activity/ActivityChart.h"

#include "ui/activity/ActivityChartAccessible.h"
#include "ui/activity/ActivityMetrics.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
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

// The same stack that paintFigure draws: caption line, gap, bold value line. Changing one means
// changing the other.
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
        // A 20 pixel text 120 wide in a box of 100 gets the scale 0.83 and becomes 16 pixels. With
        // a minimum scale of 0.9 it stops at 18, and the elision below cuts what still does not
        // fit. A minimum of 1.0 means that the text is only elided. The pixel size is kept at 1 or
        // more because Qt rejects smaller ones.
        const double scale = std::max(minimumScale, box.width() / natural);
        font.setPixelSize(std::max(1, static_cast<int>(pixelSize * scale)));
    }
    painter.setFont(font);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    painter.drawText(box, alignment | Qt::TextSingleLine, shown);
}

const QString kTodayTitle = QStringLiteral("今日");

} // namespace

ActivityChart::ActivityChart(ActivityChartLabels labels, const Clock& clock, std::optional<QTimeZone> zone,
                             QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(labels))
    , m_clock(clock)
    , m_zone(std::move(zone)) {
    // A static initialiser runs once per process, so further charts do not install the factory
    // again.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(activityChartAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    // Without tracking, move events arrive only while a button is held, and hovering could not
    // select a column.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab reaches the chart, but a click on it does not take the focus from another control.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(m_model.labels().quantityLabel);
}

// Builds a new model around the labels and carries over the snapshot and its unavailable flag;
// range and selection start again at the model's defaults. Both values must be read before the
// assignment, which replaces the old model.
void ActivityChart::reset(ActivityChartLabels labels) {
    const TypingActivitySnapshot snapshot = m_model.snapshot();
    const bool unavailable = m_model.isUnavailable();
    m_model = ActivityChartModel(std::move(labels));
    m_model.setSnapshot(snapshot, unavailable);
    setAccessibleName(m_model.labels().quantityLabel);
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

// An index outside the buckets, -1 included, clears the selection, so callers can pass on the
// result of keyboardColumn unchecked.
void ActivityChart::selectColumn(int index) {
    const auto buckets = m_model.buckets(m_clock.now(), zone());
    if (index >= 0 && index < buckets.size()) {
        m_model.select(buckets.at(index));
    } else {
        m_model.clearSelection();
    }
    update();
}

// Index 0 is the left segment, 1 the right. An inner width of 100 with a spacing of 4 gives two
// segments of 48, at offsets 0 and 52.
QRectF ActivityChart::rangeSegment(const Layout& box, int index) const {
    const QRectF inner =
        box.rangeSwitch.adjusted(a::kRangePadding, a::kRangePadding, -a::kRangePadding, -a::kRangePadding);
    const double segmentWidth = (inner.width() - a::kRangeSpacing) / 2.0;
    return {inner.left() + index * (segmentWidth + a::kRangeSpacing), inner.top(), segmentWidth,
            inner.height()};
}

std::pair<QRectF, QRectF> ActivityChart::figureBoxes(const Layout& box) const {
    // Each figure is as wide as its widest text needs.
    const auto figureWidth = [this](const QString& caption, qint64 value) {
        // The two extra pixels keep drawFitted from shrinking or eliding a text that only just
        // fits.
        return std::max(QFontMetricsF(fonts::brand(a::kFigureCaptionSize)).horizontalAdvance(caption),
                        QFontMetricsF(fonts::brand(a::kFigureValueSize, QFont::Bold))
                            .horizontalAdvance(m_model.figureText(value))) +
               2.0;
    };
    // Today's figure is served first and may take the whole width; the total gets what is left,
    // down to nothing. With 200 available, 80 for today and a spacing of 16, the total starts at
    // 96 and has at most 104.
    const double todayWidth =
        std::min(box.figures.width(), figureWidth(kTodayTitle, m_model.snapshot().today));
    const double totalLeft = box.figures.left() + todayWidth + a::kHeaderSpacing;
    const double totalWidth =
        std::max(0.0, std::min(box.figures.right() - totalLeft,
                               figureWidth(m_model.labels().totalTitle, m_model.snapshot().total)));
    return {QRectF(box.figures.left(), box.figures.top(), todayWidth, box.figures.height()),
            QRectF(totalLeft, box.figures.top(), totalWidth, box.figures.height())};
}

// Finds the column the keyboard stands on: the selected one, otherwise the one that today falls
// in. It is -1 only when there are no buckets. No index is stored, so the place stays right when
// the range or the day changes.
int ActivityChart::keyboardColumn(const QList<TypingBucket>& buckets) const {
    if (buckets.isEmpty()) {
        return -1;
    }
    if (const auto& selected = m_model.selected()) {
        for (int i = 0; i < buckets.size(); ++i) {
            // Compared by start date, since the buckets are new objects at every call.
            if (buckets.at(i).start == selected->start) {
                return i;
            }
        }
    }
    // The moment is converted to the chart's zone before its date is taken, as the calendar day
    // can differ between zones.
    const QDate today = m_clock.now().toTimeZone(zone()).date();
    int current = static_cast<int>(buckets.size()) - 1;
    // The last match wins, so buckets in ascending order give the latest one that has begun. With
    // daily buckets from Monday to Sunday and today a Wednesday, that is index 2. If none has
    // begun, the last column stands.
    for (int i = 0; i < buckets.size(); ++i) {
        if (buckets.at(i).start <= today) {
            current = i;
        }
    }
    return current;
}

// The order of the items is a contract: 0 and 1 are the figures, 2 and 3 the ranges, the columns
// start at 4 and the footnote comes last. pressAccessibleItem decodes the same indexes, and
// tellAssistiveTechnology sends them as child numbers.
QList<ActivityChart::AccessibleItem> ActivityChart::accessibleItems() const {
    const QDateTime now = m_clock.now();
    const auto buckets = m_model.buckets(now, zone());
    const Layout box = layout(static_cast<int>(buckets.size()));
    const bool focused = hasFocus();
    QList<AccessibleItem> items;
    const auto [todayBox, totalBox] = figureBoxes(box);
    const auto figure = [this](const QString& caption, qint64 value, const QRectF& rect) {
        return AccessibleItem{QAccessible::StaticText,
                              caption + QLatin1Char(' ') + m_model.figureText(value),
                              rect.toAlignedRect(),
                              false,
                              false,
                              false,
                              false,
                              false};
    };
    items.append(figure(kTodayTitle, m_model.snapshot().today, todayBox));
    items.append(figure(m_model.labels().totalTitle, m_model.snapshot().total, totalBox));
    for (int i = 0; i < 2; ++i) {
        const TypingChartRange range = kTypingChartRanges.at(i);
        const bool current = range == m_model.range();
        items.append(AccessibleItem{QAccessible::RadioButton, rawValue(range),
                                    rangeSegment(box, i).toAlignedRect(), true, true, current, false,
                                    focused && current && m_keyboardPart == KeyboardPart::rangeSwitch});
    }
    // Depending on m_keyboardPart, either the current range or this column is marked as focused,
    // never both, and nothing is while the widget lacks focus.
    const int keyboard = keyboardColumn(buckets);
    for (int i = 0; i < buckets.size(); ++i) {
        const TypingBucket& bucket = buckets.at(i);
        const bool selected = m_model.selected() && m_model.selected()->start == bucket.start;
        items.append(AccessibleItem{QAccessible::Button, m_model.accessibilityLabel(bucket),
                                    box.columns.at(i).toAlignedRect(), true, false, false, selected,
                                    focused && i == keyboard && m_keyboardPart == KeyboardPart::columns});
    }
    items.append(AccessibleItem{QAccessible::StaticText, m_model.footnote(now, zone()),
                                box.footnote.toAlignedRect(), false, false, false, false, false});
    return items;
}

// Index 3 sets the second range and index 5 selects the second column. The figures at 0 and 1 do
// nothing. An index past the last column reaches selectColumn out of range and clears the
// selection.
void ActivityChart::pressAccessibleItem(int index) {
    constexpr int kFirstRange = 2;
    constexpr int kFirstColumn = kFirstRange + 2;
    if (index >= kFirstRange && index < kFirstColumn) {
        setRange(kTypingChartRanges.at(index - kFirstRange));
    } else if (index >= kFirstColumn) {
        selectColumn(index - kFirstColumn);
    }
}

// The part is stored first, because tellAssistiveTechnology derives the focused item from it.
// Going to the switch drops the selected column, since the keyboard no longer stands on one.
void ActivityChart::moveKeyboardTo(KeyboardPart part) {
    m_keyboardPart = part;
    if (part == KeyboardPart::rangeSwitch) {
        m_model.clearSelection();
        update();
    } else {
        // The columns show what the pointer would: the count of the period the keyboard is on.
        selectColumn(keyboardColumn(m_model.buckets(m_clock.now(), zone())));
    }
    tellAssistiveTechnology();
}

// Qt's focus stays on this one widget while the keyboard moves between its parts, so the change is
// announced by hand as a focus event for a child. The early return also saves building the item
// list when nobody listens.
void ActivityChart::tellAssistiveTechnology() {
    if (!QAccessible::isActive() || !hasFocus()) {
        return;
    }
    const auto items = accessibleItems();
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i).focused) {
            QAccessibleEvent event(this, QAccessible::Focus);
            event.setChild(i);
            QAccessible::updateAccessibility(&event);
            return;
        }
    }
}

void ActivityChart::keyPressEvent(QKeyEvent* event) {
    // The keypad modifier is let through so that the keypad's arrows and Enter work; combinations
    // with Shift, Ctrl or Alt are not handled here.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (m_keyboardPart == KeyboardPart::rangeSwitch) {
        const int current = m_model.range() == kTypingChartRanges.at(0) ? 0 : 1;
        std::optional<int> next;
        if (key == Qt::Key_Left || key == Qt::Key_Home) {
            next = 0;
        } else if (key == Qt::Key_Right || key == Qt::Key_End) {
            next = 1;
        } else if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Space and Enter toggle: from 0 to 1 and from 1 to 0.
            next = 1 - current;
        }
        if (!next) {
            // The base class ignores the event, which lets the parent widget have the key.
            QWidget::keyPressEvent(event);
            return;
        }
        // Accepted even when the range stays the same, so Left on the first segment does not reach
        // the parent and move something there.
        event->accept();
        if (*next != current) {
            setRange(kTypingChartRanges.at(*next));
            tellAssistiveTechnology();
        }
        return;
    }
    const auto buckets = m_model.buckets(m_clock.now(), zone());
    const int current = keyboardColumn(buckets);
    // Without buckets both last and current are -1; whichever key is pressed, selectColumn then
    // gets an index out of range and just clears the selection.
    const int last = static_cast<int>(buckets.size()) - 1;
    int next = current;
    if (key == Qt::Key_Left) {
        next = std::max(current - 1, 0);
    } else if (key == Qt::Key_Right) {
        // The ends do not wrap: with 7 columns, Right on index 6 stays at 6.
        next = std::min(current + 1, last);
    } else if (key == Qt::Key_Home) {
        next = 0;
    } else if (key == Qt::Key_End) {
        next = last;
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Selecting comes before telling, as the focused item is worked out from the selection.
    selectColumn(next);
    tellAssistiveTechnology();
}

void ActivityChart::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Coming back from the controls below lands on the columns, from above on the range switch; the
    // window coming back to the front keeps the part the keyboard was on.
    if (event->reason() == Qt::BacktabFocusReason) {
        moveKeyboardTo(KeyboardPart::columns);
    } else if (event->reason() == Qt::TabFocusReason) {
        moveKeyboardTo(KeyboardPart::rangeSwitch);
    } else {
        // Without a selection to return to, the columns part resumes at today's column, not at the
        // one last visited.
        moveKeyboardTo(m_keyboardPart);
    }
}

void ActivityChart::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // A period the keyboard selected is let go with it; the pointer selects again when it moves.
    if (m_keyboardPart == KeyboardPart::columns && m_model.selected()) {
        m_model.clearSelection();
    }
    update();
}

// Makes Tab stop twice inside the chart, first on the range switch and then on the columns, and
// Shift+Tab in reverse. Returning true tells Qt that the step was handled here; past either end
// the base class moves on to the neighbouring widget.
bool ActivityChart::focusNextPrevChild(bool next) {
    if (hasFocus()) {
        if (next && m_keyboardPart == KeyboardPart::rangeSwitch) {
            moveKeyboardTo(KeyboardPart::columns);
            return true;
        }
        if (!next && m_keyboardPart == KeyboardPart::columns) {
            moveKeyboardTo(KeyboardPart::rangeSwitch);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// Without a fixed zone the system's is looked up at each call and not stored.
QTimeZone ActivityChart::zone() const {
    return m_zone.value_or(QTimeZone::systemTimeZone());
}

QSize ActivityChart::sizeHint() const {
    const double height = 2 * a::kChartVerticalPadding +
                          std::max<double>(figureHeight(), a::kRangeSegmentHeight + 4) + a::kChartSpacing +
                          columnHeight() + a::kChartSpacing + lineHeight(a::kFootnoteSize);
    // The vertical size policy is Fixed, so a surrounding layout gives the chart this height.
    // Rounding up keeps the footnote from losing a fraction of a pixel.
    return {400, static_cast<int>(std::ceil(height))};
}

QSize ActivityChart::minimumSizeHint() const {
    return {240, sizeHint().height()};
}

// Stacks header, columns and footnote from top to bottom; the switch sits at the right edge and
// the figures take the rest of the header. Neither depends on the column count, so the mouse
// handlers call layout(0) when they only need the switch.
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
    // At least 1, so that an empty chart does not divide by zero. For 7 columns in a width of 340
    // with a spacing of 10, each is (340 - 60) / 7 = 40 wide, and the third starts at 100. A
    // widget too narrow for the gaps gets columns of width 0.
    const int n = std::max(1, columnCount);
    const double columnWidth = std::max(0.0, (width - a::kColumnSpacing * (n - 1)) / n);
    for (int i = 0; i < columnCount; ++i) {
        out.columns.append(QRectF(i * (columnWidth + a::kColumnSpacing), y, columnWidth, columnHeight()));
    }
    y += columnHeight() + a::kChartSpacing;
    out.footnote = QRectF(0, y, width, lineHeight(a::kFootnoteSize));
    return out;
}

// The caption keeps its size and is elided when too long, while the value first shrinks down to
// kFigureMinimumScale.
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
    // Read once, so that bars, selection and footnote belong to the same moment even if the day
    // turns during the paint.
    const QDateTime now = m_clock.now();
    const auto buckets = m_model.buckets(now, zone());
    // One scale for all columns makes their bar heights comparable.
    const qint64 scale = ActivityChartModel::scale(buckets);
    const Layout box = layout(static_cast<int>(buckets.size()));

    // Figures: today, then the total.
    const auto [todayBox, totalBox] = figureBoxes(box);
    paintFigure(painter, todayBox, kTodayTitle, m_model.snapshot().today);
    paintFigure(painter, totalBox, m_model.labels().totalTitle, m_model.snapshot().total);

    // Range switch.
    QPainterPath track;
    track.addRoundedRect(box.rangeSwitch, a::kRangeOuterRadius, a::kRangeOuterRadius);
    painter.fillPath(track, theme::withOpacity(primary(), a::kRangeTrackOpacity));
    for (int i = 0; i < 2; ++i) {
        const TypingChartRange range = kTypingChartRanges.at(i);
        const QRectF segment = rangeSegment(box, i);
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
        // The cap is drawn for an empty bucket too, only fainter, so each period stays visible. It
        // sits on top of the fill: with the bottom at 100, a fill of 30 and a cap of 2, it covers
        // 68 to 70.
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

    // Painted last, so that no bar or label covers the ring. It marks the part that
    // accessibleItems reports as focused.
    if (m_keyboardPart == KeyboardPart::rangeSwitch) {
        const int current = m_model.range() == kTypingChartRanges.at(0) ? 0 : 1;
        focus_ring::paint(painter, *this,
                          focus_ring::roundedRect(rangeSegment(box, current), a::kRangeInnerRadius));
    } else if (const int column = keyboardColumn(buckets); column >= 0) {
        focus_ring::paint(painter, *this,
                          focus_ring::roundedRect(box.columns.at(column), a::kColumnRingRadius));
    }
}

// A column's rectangle includes the bar area's empty top and the label below, so pointing at
// either counts as a hit. The gaps between columns give -1.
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
    // The selection follows the pointer. In a gap or beside the columns it is cleared, with a
    // repaint only if there was one.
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
        // The switch is split at its centre, not by the segment rectangles, so a click on its
        // padding or on the gap between the segments also chooses a side.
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
    // No move event follows once the pointer is outside, so mouseMoveEvent cannot clear the
    // hovered column and it has to happen here.
    if (m_model.selected()) {
        m_model.clearSelection();
        update();
    }
}

} // namespace quill
