/*
 * Builds the activity page once and then keeps it in step with ActivityPageModel. User actions go
 * to the model, and its changed signal runs refresh, which updates the chart, picker, tabs,
 * retention row and list from the model's state. Painters also read the model, so a repaint is
 * enough to show a new selection or count. The list is rebuilt only when its signature changes;
 * opening or closing a day goes through syncDays, which animates the existing widgets. All child
 * widgets must exist before the first refresh.
 */
#include "ui/activity/ActivityPage.h"

#include "history/HistoryActivityChart.h"
#include "history/HistoryStatsModel.h"
#include "settings/AppearanceCenter.h"
#include "ui/activity/ActivityChart.h"
#include "ui/activity/ActivityDayHeader.h"
#include "ui/activity/ActivityMetrics.h"
#include "ui/activity/ActivityPageModel.h"
#include "ui/activity/ActivityRecordText.h"
#include "ui/kit/FadeCollapseHost.h"
#include "ui/kit/FadeSlideHost.h"
#include "ui/kit/FadeTransition.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/LineSymbol.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PaintedButton.h"
#include "ui/kit/ScrollReveal.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/kit/ThemedLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <functional>

namespace quill {

namespace a = activity_metrics;

namespace {

// Used for painting the tabs and for measuring them in refresh, so text and width cannot drift
// apart.
const QString kHistoryTitle = QStringLiteral("转换记录");
const QString kVocabTitle = QStringLiteral("生词本");

// Resolved at each call and not stored, so painters that use it pick up the current appearance on
// their next repaint.
QColor primary() {
    return theme::resolve(system_colors::kPrimaryLabel);
}

QColor secondary() {
    return theme::resolve(system_colors::kSecondaryLabel);
}

QColor tertiary() {
    return theme::resolve(system_colors::kTertiaryLabel);
}

// Any metric other than typing gets the conversions title, including a stored value that is
// neither.
QString metricTitle(const QString& metric) {
    return metric == ActivityPageModel::kTypingMetric ? QStringLiteral("输入词数")
                                                      : QStringLiteral("转换次数");
}

/// The retention field: a small centred number on a rounded tint while the pointer is over it, ringed
/// while it has the keyboard.
class RetentionField final : public QLineEdit {
public:
    /// `stored` answers the stored value as the field shows it.
    explicit RetentionField(std::function<QString()> stored)
        : m_stored(std::move(stored)) {
        setFrame(false);
        setAlignment(Qt::AlignCenter);
        setFont(fonts::brand(a::kRetentionFieldSize));
        setTextMargins(a::kRetentionFieldHorizontalPadding, a::kRetentionFieldVerticalPadding,
                       a::kRetentionFieldHorizontalPadding, a::kRetentionFieldVerticalPadding);
        // 40 for the digits plus 6 on both sides makes 52, matching the text margins above.
        setFixedWidth(a::kRetentionFieldWidth + 2 * a::kRetentionFieldHorizontalPadding);
        setAttribute(Qt::WA_Hover);
        // The palette holds a resolved colour and does not follow the appearance by itself, so it
        // is set now and again at each scheme change.
        applyColours();
        QObject::connect(&AppearanceCenter::shared(), &AppearanceCenter::effectiveSchemeChanged, this,
                         [this] { applyColours(); });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Escape takes back an edit not yet committed, and only that; without one it goes on to the
        // window.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            // Asked at the key press, so Escape restores the model's present value, not the one
            // from when editing began.
            const QString stored = m_stored();
            if (text() != stored) {
                // Setting the text does not end the editing. When that happens later,
                // commitRetentionField finds the stored value and commits nothing.
                setText(stored);
                event->accept();
            } else {
                event->ignore();
            }
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void enterEvent(QEnterEvent* event) override {
        QLineEdit::enterEvent(event);
        m_hovered = true;
        update();
    }
    void leaveEvent(QEvent* event) override {
        QLineEdit::leaveEvent(event);
        m_hovered = false;
        update();
    }
    void paintEvent(QPaintEvent* event) override {
        // The tint goes under the text, so it is painted before the base class draws. The block
        // ends this painter first, because only one may be active on a widget at a time.
        if (m_hovered) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(shape, theme::resolve(a::kRetentionHover));
        }
        QLineEdit::paintEvent(event);
        // A second painter after the base class puts the focus ring on top of the text.
        QPainter ring(this);
        ring.setRenderHint(QPainter::Antialiasing);
        focus_ring::paint(ring, *this, focus_ring::roundedRect(QRectF(rect()), 6));
    }

private:
    void applyColours() {
        QPalette palette = this->palette();
        // An opaque base would cover the hover tint painted beneath it.
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, primary());
        setPalette(palette);
    }

    std::function<QString()> m_stored;
    bool m_hovered = false;
};

} // namespace

ActivityPage::ActivityPage(ActivityPageModel& model, Clock& clock, CopyText copyText,
                           std::optional<QTimeZone> zone, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_clock(clock)
    , m_copyText(std::move(copyText))
    , m_zone(zone) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    // The build calls follow the page from top to bottom, since each one appends to the same
    // layout.
    buildMetricRow(*page);

    // Recorded together with the labels chosen for the chart, so the first refresh does not reset
    // a chart that is already right.
    m_shownMetric = m_model.chartMetric();
    m_chart = new ActivityChart(m_model.showsTypingChart() ? ActivityChartLabels::typing()
                                                           : ActivityChartLabels::conversions(),
                                clock, zone);
    auto* chartRow = new QHBoxLayout;
    chartRow->setContentsMargins(a::kSideMargin, 0, a::kSideMargin, 0);
    chartRow->addWidget(m_chart);
    page->addLayout(chartRow);
    page->addWidget(new Hairline(a::kSideMargin));
    buildTabs(*page);
    page->addWidget(new Hairline(a::kSideMargin));
    buildRetentionRow(*page);

    // The only part that rebuildContent empties and refills; everything above it lives as long as
    // the page.
    m_content = new QWidget;
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    page->addWidget(m_content);
    // Takes the spare height, so a short list stays under the controls.
    page->addStretch(1);

    connect(&m_model, &ActivityPageModel::changed, this, &ActivityPage::refresh);
    // Comes last because refresh touches nearly all the widgets built above.
    refresh();
}

ActivityPage::~ActivityPage() {
    // The field outlives this page's own part: the focus leaves it while the widget underneath is
    // destroyed (its window closing), which finishes its editing. A page going away commits nothing.
    disconnect(m_retentionField, nullptr, this, nullptr);
}

void ActivityPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs at each show event, so the model hears of a return to the page as well as of the first
    // visit.
    m_model.appeared();
}

void ActivityPage::buildMetricRow(QVBoxLayout& page) {
    auto* row = new QHBoxLayout;
    // The picker reaches kTextRingPad beyond its text on every side, where its focus ring runs.
    row->setContentsMargins(a::kSideMargin - a::kTextRingPad, a::kMetricVerticalPadding - a::kTextRingPad,
                            a::kSideMargin, a::kMetricVerticalPadding - a::kTextRingPad);
    // The size given here is a starting value; refresh measures the current title and replaces it.
    m_metricButton = new PaintedButton(
        [this](QPainter& painter, const QRectF& bounds, const auto& adjust) {
            // Shifts only sideways: the text is centred vertically, so the ring's room above and
            // below needs no offset.
            painter.translate(a::kTextRingPad, 0);
            const QString title = metricTitle(m_model.chartMetric());
            const QFont font = fonts::brand(a::kMetricFontSize);
            painter.setFont(font);
            painter.setPen(adjust(primary()));
            const double width = QFontMetrics(font).horizontalAdvance(title);
            painter.drawText(QRectF(0, 0, width + 1, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                             title);
            // The arrow starts 5 after the title and is 8 wide, so it ends 13 past the text;
            // refresh reserves 16.
            line_symbol::paint(painter, QRectF(width + 5, bounds.center().y() - 4, 8, 8),
                               QStringLiteral("chevron.down"), adjust(secondary()));
        },
        QSize(100, 22 + 2 * a::kTextRingPad), PressStyle::refined, m_clock);
    m_metricButton->setAccessibleName(QStringLiteral("统计类型"));
    m_metricButton->setObjectName(QStringLiteral("activity.metric"));
    connect(m_metricButton, &QAbstractButton::clicked, this, &ActivityPage::chooseMetric);
    row->addWidget(m_metricButton);
    // A metric the settings file did not take is told beside the chooser; the cause is in its tooltip.
    m_chartMetricFailure =
        new ThemedLabel(ActivityPageModel::kChartMetricNotSaved, fonts::brand(a::kRetentionLabelSize),
                        system_colors::kSecondaryLabel);
    // Stays in the layout but hidden until refresh finds a save failure in the model.
    m_chartMetricFailure->hide();
    row->addWidget(m_chartMetricFailure);
    row->addStretch(1);
    page.addLayout(row);
}

// The menu can live on the stack because exec blocks until it closes, and the chosen action's
// signal arrives before that.
void ActivityPage::chooseMetric() {
    QMenu menu(this);
    menu.setFont(fonts::brand(a::kMetricFontSize));
    for (const QString& metric : {ActivityPageModel::kConversionsMetric, ActivityPageModel::kTypingMetric}) {
        QAction* action = menu.addAction(metricTitle(metric));
        action->setCheckable(true);
        // Conversions is also ticked when the stored metric is neither name and the typing chart
        // is not shown, so the menu agrees with the page.
        action->setChecked(m_model.chartMetric() == metric ||
                           (metric == ActivityPageModel::kConversionsMetric && !m_model.showsTypingChart()));
        // The metric is captured by value, as the loop variable is gone when the action fires.
        connect(action, &QAction::triggered, this, [this, metric] { m_model.setChartMetric(metric); });
    }
    menu.exec(m_metricButton->mapToGlobal(QPoint(0, m_metricButton->height())));
}

void ActivityPage::buildTabs(QVBoxLayout& page) {
    auto* row = new QHBoxLayout;
    // 24 - 4 = 20 on the left, 16 - 4 = 12 above and 4 - 4 = 0 below; the tabs' own ring room
    // makes up the difference.
    row->setContentsMargins(a::kSideMargin - a::kTextRingPad, a::kTabTopPadding - a::kTextRingPad,
                            a::kSideMargin, a::kTabBottomPadding - a::kTextRingPad);
    // 16 between the widgets plus 4 inside each neighbour gives 24 again.
    row->setSpacing(a::kTabSpacing - 2 * a::kTextRingPad);
    // The index is the model's tab number: 0 is the history and 1 the vocabulary.
    const auto makeTab = [this](const QString& title, int index) {
        auto* tab = new PaintedButton(
            [this, title, index](QPainter& painter, const QRectF& bounds, const auto& adjust) {
                // Comes from the model and not from the button's checked state, so the painting
                // follows the model even if the two differ for a moment.
                const bool selected = m_model.statsTab() == index;
                const auto count =
                    index == 0 ? m_model.stats().records().size() : m_model.stats().vocabulary().size();
                // Only the open tab is bold. refresh measures both tabs in bold, so switching does
                // not change their widths.
                const QFont titleFont =
                    fonts::brand(a::kTabTitleSize, selected ? QFont::Bold : QFont::Normal);
                const QFont countFont = fonts::brand(a::kTabCountSize);
                const QString countText = QString::number(count);
                const double titleWidth = QFontMetrics(titleFont).horizontalAdvance(title);
                const double textHeight = QFontMetrics(titleFont).height();
                painter.translate(a::kTextRingPad, a::kTextRingPad);
                painter.setFont(titleFont);
                painter.setPen(adjust(selected ? primary() : secondary()));
                painter.drawText(QRectF(a::kUnderlineOverhang, 0, titleWidth + 1, textHeight),
                                 Qt::AlignLeft | Qt::AlignVCenter, title);
                painter.setFont(countFont);
                painter.setPen(tertiary());
                painter.drawText(
                    QRectF(a::kUnderlineOverhang + titleWidth + a::kTabInnerSpacing, 0, 40, textHeight),
                    Qt::AlignLeft | Qt::AlignVCenter, countText);
                if (selected) {
                    // Coordinates are already shifted down by 4. In a tab 30 high the line starts
                    // at 30 - 8 - 2 = 20, which is 24 to 26 in the widget, and leaves 4 below for
                    // the ring.
                    painter.fillRect(QRectF(0, bounds.bottom() - 2 * a::kTextRingPad - a::kUnderlineHeight,
                                            bounds.width() - 2 * a::kTextRingPad, a::kUnderlineHeight),
                                     theme::resolve(a::kUnderline));
                }
            },
            QSize(100, 30), PressStyle::refined, m_clock);
        tab->setAccessibleName(title);
        // One Tab stop for the pair; Left/Right move to the other sub-tab and open it, and screen readers
        // hear which one is open.
        tab->setCheckable(true);
        // Exclusivity holds among buttons with the same parent, which both tabs get from the
        // page's layout.
        tab->setAutoExclusive(true);
        // Qt has already checked the clicked button by now; syncTabs then sets the check to
        // whichever tab the model reports.
        connect(tab, &QAbstractButton::clicked, this, [this, index] {
            m_model.setStatsTab(index);
            syncTabs();
        });
        return tab;
    };
    m_historyTab = makeTab(kHistoryTitle, 0);
    m_vocabTab = makeTab(kVocabTitle, 1);
    row->addWidget(m_historyTab);
    row->addWidget(m_vocabTab);
    row->addStretch(1);
    page.addLayout(row);
    // Called after the row joined the page, when the two tabs are siblings and checking one can
    // uncheck the other.
    syncTabs();
}

// The row sits in a host that hides it on the vocabulary tab, since the limit and the clear button
// concern the history alone.
void ActivityPage::buildRetentionRow(QVBoxLayout& page) {
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(a::kSideMargin, a::kRetentionVerticalPadding, a::kSideMargin,
                             a::kRetentionVerticalPadding);
    rows->setSpacing(a::kRetentionInnerSpacing);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    rows->addLayout(row);
    row->setSpacing(a::kRetentionSpacing);
    auto* limit = new QHBoxLayout;
    limit->setSpacing(a::kRetentionInnerSpacing);
    limit->addWidget(new ThemedLabel(QStringLiteral("最多保留"), fonts::brand(a::kRetentionLabelSize),
                                     system_colors::kSecondaryLabel));
    // Must format the number as refresh does. In an English locale 1000 shows as "1,000"; plain
    // "1000" here would make an untouched field look edited to Escape.
    m_retentionField = new RetentionField([this] { return QLocale().toString(m_model.historyRetention()); });
    m_retentionField->setAccessibleName(QStringLiteral("最多保留"));
    // Committed once editing ends (Return, or the focus leaving): the digits typed on the way to a
    // number are never a limit of their own.
    connect(m_retentionField, &QLineEdit::editingFinished, this, [this] { commitRetentionField(); });
    limit->addWidget(m_retentionField);
    limit->addWidget(new ThemedLabel(QStringLiteral("条"), fonts::brand(a::kRetentionLabelSize),
                                     system_colors::kSecondaryLabel));
    row->addLayout(limit);
    row->addStretch(1);

    const QFont clearFont = fonts::brand(a::kClearFontSize);
    // 24 of padding, 10 for the symbol and 5 between come to 39; a label 24 wide gives a button of
    // 63. The painter places its parts by the same constants.
    const int clearWidth = 2 * a::kClearHorizontalPadding + a::kClearSymbolSize + a::kClearSpacing +
                           QFontMetrics(clearFont).horizontalAdvance(QStringLiteral("清空"));
    const int clearHeight = 2 * a::kClearVerticalPadding + QFontMetrics(clearFont).height();
    auto* clear = new PaintedButton(
        [](QPainter& painter, const QRectF& bounds, const auto& adjust) {
            QPainterPath capsule;
            // Half the height as radius makes the ends full half circles; the focus ring below
            // uses the same radius.
            capsule.addRoundedRect(bounds, bounds.height() / 2.0, bounds.height() / 2.0);
            painter.fillPath(capsule, adjust(theme::resolve(a::kClearFill)));
            const QColor foreground = theme::withOpacity(adjust(primary()), a::kClearForegroundOpacity);
            line_symbol::paint(painter,
                               QRectF(a::kClearHorizontalPadding,
                                      bounds.center().y() - a::kClearSymbolSize / 2.0, a::kClearSymbolSize,
                                      a::kClearSymbolSize),
                               QStringLiteral("trash"), foreground);
            painter.setFont(fonts::brand(a::kClearFontSize));
            painter.setPen(foreground);
            painter.drawText(QRectF(a::kClearHorizontalPadding + a::kClearSymbolSize + a::kClearSpacing, 0,
                                    bounds.width(), bounds.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("清空"));
        },
        QSize(clearWidth, clearHeight), PressStyle::refined, m_clock);
    clear->setAccessibleName(QStringLiteral("清空"));
    clear->setFocusRingRadius(clearHeight / 2.0);
    // At once and without asking: the button names what it clears. Only the history goes, the
    // vocabulary stays.
    connect(clear, &QAbstractButton::clicked, this, [this] { m_model.clearHistory(); });
    m_clearButton = clear;
    row->addWidget(clear);
    // A limit the settings file did not take is told here, under the field; the cause is in its tooltip.
    m_retentionFailure =
        new ThemedLabel(ActivityPageModel::kRetentionNotSaved, fonts::brand(a::kRetentionLabelSize),
                        system_colors::kSecondaryLabel);
    // A wrapped line's height depends on its width, so refresh has the host ask for its new height
    // when the line comes or goes.
    m_retentionFailure->setWordWrap(true);
    m_retentionFailure->hide();
    rows->addWidget(m_retentionFailure);
    // Starts in the state of the model's current tab, so the page does not open with the row
    // sliding.
    m_retentionRow = new FadeSlideHost(content, m_clock, motion::kStateChangeSeconds, motion::kStandardCurve,
                                       m_model.statsTab() == 0);
    page.addWidget(m_retentionRow);
}

// Handles three outcomes: unreadable or unchanged text is replaced by the stored value, a saved
// number stays, and a refused one gives way to what the model kept. Return and a later loss of
// focus can both call it; after a successful save the second call finds an equal value and does
// nothing.
void ActivityPage::commitRetentionField() {
    bool ok = false;
    // Reads the locale's own grouping, so "1,000" is 1000 in an English locale. Empty text fails
    // to parse and leaves ok false.
    const qint64 value = QLocale().toLongLong(m_retentionField->text().trimmed(), &ok);
    if (!ok || value == m_model.historyRetention()) {
        m_retentionField->setText(QLocale().toString(m_model.historyRetention()));
        return;
    }
    m_model.commitRetention(value);
    // The model is read back because the commit can leave another value in place, and the field
    // must show the limit in force.
    if (m_model.historyRetention() != value) {
        m_retentionField->setText(QLocale().toString(m_model.historyRetention())); // not saved
    }
    if (m_model.retentionSaveFailure()) {
        // The line under the field may fall below the window's edge when the field sits near it.
        scroll_reveal::revealSoon(*m_retentionFailure, a::kRetentionVerticalPadding);
    }
}

// Runs for every change of the model, however small, so each step has to be harmless when nothing
// it shows has changed.
void ActivityPage::refresh() {
    // The labels are swapped only when the metric differs from the one last shown, and before the
    // new snapshot is set.
    if (m_model.chartMetric() != m_shownMetric) {
        m_shownMetric = m_model.chartMetric();
        m_chart->reset(m_model.showsTypingChart() ? ActivityChartLabels::typing()
                                                  : ActivityChartLabels::conversions());
    }
    const auto& stats = m_model.stats();
    if (m_model.showsTypingChart()) {
        m_chart->setSnapshot(stats.typing(), stats.typingUnavailable());
        m_chart->setToolTip(
            QStringLiteral("从输入统计功能启用后开始累计，不保存键入内容。旧转换记录保留在转换次数中。"));
    } else {
        // Conversions are counted per day, so the clock's moment and the time zone decide where a
        // day ends. Without a fixed zone the system's is asked for at each refresh.
        m_chart->setSnapshot(HistoryActivityChart::snapshot(stats.dailyCounts(), m_clock.now(),
                                                            m_zone.value_or(QTimeZone::systemTimeZone())),
                             m_model.historyUnavailable());
        m_chart->setToolTip(QStringLiteral("根据保留的转换记录统计，沿用旧版本数据。"));
    }
    const QFontMetrics metricMetrics(fonts::brand(a::kMetricFontSize));
    // A title 52 wide gives 52 + 16 + 8 = 76: the 16 holds the gap and arrow, the 8 the ring's
    // room on both sides. The height is 22 + 8 = 30.
    m_metricButton->setPreferredSize(
        QSize(metricMetrics.horizontalAdvance(metricTitle(m_model.chartMetric())) + 16 + 2 * a::kTextRingPad,
              22 + 2 * a::kTextRingPad));
    // Screen readers hear the chosen metric with the picker's name.
    m_metricButton->setAccessibleDescription(metricTitle(m_model.chartMetric()));
    for (auto* tab : {m_historyTab, m_vocabTab}) {
        const bool history = tab == m_historyTab;
        const auto count = history ? stats.records().size() : stats.vocabulary().size();
        // Always the bold font, the wider case, so the open tab fits and its neighbour does not
        // move on a switch.
        const QFontMetrics title(fonts::brand(a::kTabTitleSize, QFont::Bold));
        const QFontMetrics number(fonts::brand(a::kTabCountSize));
        // With a title of 52 and a count of 14 this is 8 + 4 + 52 + 6 + 14 = 84.
        const int width = 2 * a::kTextRingPad + 2 * a::kUnderlineOverhang +
                          title.horizontalAdvance(history ? kHistoryTitle : kVocabTitle) +
                          a::kTabInnerSpacing + number.horizontalAdvance(QString::number(count));
        // A title 16 high gives 16 + 6 + 2 + 8 = 32. The painter puts the underline at the bottom,
        // which leaves the 6 as the gap under the text.
        tab->setPreferredSize(
            QSize(width, title.height() + a::kTabInnerSpacing + a::kUnderlineHeight + 2 * a::kTextRingPad));
        // Needed even when the size stays the same, since the selection or a count of equal width
        // may have changed.
        tab->update();
    }
    syncTabs();
    m_metricButton->update();
    // Slides only while the page is visible; a hidden page takes the new state at once.
    m_retentionRow->setShown(m_model.statsTab() == 0, isVisible());
    // A refresh can arrive while the user is typing a limit; writing the stored value then would
    // wipe the unfinished number.
    if (!m_retentionField->hasFocus()) {
        m_retentionField->setText(QLocale().toString(m_model.historyRetention()));
    }
    const auto& failure = m_model.retentionSaveFailure();
    // Asks whether the line would show if its row did. Plain isVisible is false on a hidden page
    // or tab and would report a difference at each refresh.
    if (m_retentionFailure->isVisibleTo(m_retentionRow) != failure.has_value()) {
        m_retentionFailure->setVisible(failure.has_value());
        m_retentionRow->updateGeometry(); // the host takes its content's height
    }
    m_retentionFailure->setToolTip(failure.value_or(QString()));
    const auto& metricFailure = m_model.chartMetricSaveFailure();
    m_chartMetricFailure->setVisible(metricFailure.has_value());
    m_chartMetricFailure->setToolTip(metricFailure.value_or(QString()));
    // Rebuilding comes first: new days are created in their current state, so syncDays leaves them
    // alone and animates only days that survived.
    rebuildContent();
    syncDays(isVisible());
}

// Brings each listed day to the model's open or closed state. A day already in that state costs
// little, as setCollapsed returns early.
void ActivityPage::syncDays(bool animated) {
    for (const auto& view : m_days) {
        if (!view.header) {
            continue;
        }
        const bool collapsed = m_model.isCollapsed(view.header->day());
        view.header->setCollapsed(collapsed, animated);
        // The block is shown exactly when the day is not collapsed, and runs for the same time and
        // along the same curve as the chevron.
        if (view.block) {
            view.block->setShown(!collapsed, animated);
        }
    }
}

// Finds a listed day by its text, or gives nullptr, as for any day while the vocabulary is open.
// The pointer is good only until the next rebuild, which deletes the headers.
ActivityDayHeader* ActivityPage::dayHeader(const QString& day) const {
    for (const auto& view : m_days) {
        if (view.header && view.header->day() == day) {
            return view.header;
        }
    }
    return nullptr;
}

// Gives nullptr both for a day that is not listed and for one without a records block. The result
// belongs to the block and goes with it at a rebuild.
const FadeTransition* ActivityPage::dayRecords(const QString& day) const {
    for (const auto& view : m_days) {
        if (view.header && view.header->day() == day) {
            return view.block ? &view.block->fade() : nullptr;
        }
    }
    return nullptr;
}

// setChecked does not emit clicked, so this does not loop back into the tabs' click handler.
void ActivityPage::syncTabs() {
    // Checking one unchecks the other.
    (m_model.statsTab() == 0 ? m_historyTab : m_vocabTab)->setChecked(true);
}

void ActivityPage::rebuildContent() {
    // Typed words are announced up to once a second while the user types; the lists rebuild only when
    // what they show changed.
    QStringList signature{QString::number(m_model.statsTab()),
                          QString::number(int(m_model.historyUnavailable())),
                          QString::number(int(m_model.historyNotWritable()))};
    // Only the open tab's rows count, so a change in the other list causes no rebuild.
    if (m_model.statsTab() == 0) {
        for (const auto& record : m_model.stats().records()) {
            // The group key is included so that the list is also rebuilt when a record's day
            // heading changes while its id stays the same.
            signature.append(QString::number(record.id.value_or(-1)) +
                             m_model.dateGroupKey(record.createdAt));
        }
    } else {
        for (const auto& entry : m_model.stats().vocabulary()) {
            // The line break keeps word and count apart: "x1" with 2 and "x" with 12 would
            // otherwise both read "x12".
            signature.append(entry.word + QLatin1Char('\n') + QString::number(entry.count));
        }
    }
    // An empty layout is filled whatever the signature says. Opening or closing a day is not part
    // of the signature, so it stops here and is left to syncDays.
    if (signature == m_contentSignature && m_contentLayout->count() > 0) {
        return;
    }
    m_contentSignature = signature;
    // Emptied before the widgets go, so that dayHeader and syncDays cannot reach headers about to
    // be deleted.
    m_days.clear();
    // A control of the list keeps the keyboard when the list is rebuilt around it.
    QString focusedKey;
    // Read before the old widgets are hidden, because hiding a focused widget takes its focus
    // away.
    if (QWidget* focused = QApplication::focusWidget();
        focused != nullptr && m_content->isAncestorOf(focused)) {
        focusedKey = focused->objectName();
    }
    // takeAt hands over the layout item but not its widget, so both have to be disposed of; it
    // returns null once the layout is empty.
    while (QLayoutItem* item = m_contentLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once so old and new lists are not on screen together. Deletion waits for
            // the event loop, so a button whose click led here outlives its own handler.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setSpacing(0);
    if (m_model.statsTab() == 0) {
        fillHistory(*column);
    } else {
        fillVocabulary(*column);
    }
    m_contentLayout->addWidget(list);
    // Shown now rather than on the next turn, so the keyboard can move on from the restored focus.
    list->show();
    if (!focusedKey.isEmpty()) {
        // Works because rows name their buttons after what they stand for, such as
        // "activity.copy:7". If that row is gone nothing is found and the focus is not restored.
        if (auto* again = list->findChild<QWidget*>(focusedKey)) {
            again->setFocus(Qt::OtherFocusReason);
        }
    }
}

// The order of the cases matters: an unavailable history replaces the list only when there are no
// rows to show. A notice about failed writing comes next and stands above either the rows or the
// empty message.
void ActivityPage::fillHistory(QVBoxLayout& list) {
    list.setContentsMargins(a::kSideMargin, 0, a::kSideMargin, 0);
    const auto groups = m_model.groupedRecords();
    if (groups.isEmpty() && m_model.historyUnavailable()) {
        list.addWidget(emptyState(QStringLiteral("exclamationmark.triangle"),
                                  ActivityPageModel::kHistoryUnavailable,
                                  ActivityPageModel::kHistoryUnavailableDetail));
        return;
    }
    if (m_model.historyNotWritable()) {
        // The rows shown can still be read; what the user converts now is not added to them.
        auto* line = new ThemedLabel(ActivityPageModel::kHistoryNotWritable,
                                     fonts::brand(a::kRetentionLabelSize), system_colors::kSecondaryLabel);
        line->setWordWrap(true);
        line->setContentsMargins(0, a::kNoticeVerticalPadding, 0, a::kNoticeVerticalPadding);
        list.addWidget(line);
    }
    if (groups.isEmpty()) {
        list.addWidget(emptyState(QStringLiteral("text.bubble"), QStringLiteral("还没有翻译记录"),
                                  QStringLiteral("用快捷键翻译一段中文后，记录会出现在这里")));
        return;
    }
    // A closing day's records shrink before the page gives the list its new height: the spare room goes
    // below the days, not between them (the days would step down for that frame).
    list.setAlignment(Qt::AlignTop);
    for (const auto& group : groups) {
        const bool collapsed = m_model.isCollapsed(group.day);
        // The count is fixed in the header when it is built; an added record changes the signature
        // and so brings a new header.
        auto* header = new ActivityDayHeader(group.day, group.records.size(), collapsed, m_clock);
        // The click tells only the model. Chevron and records move when refresh reaches syncDays.
        // The day is copied, since groups is local to this method.
        connect(&header->button(), &QAbstractButton::clicked, this,
                [this, day = group.day] { m_model.toggleDay(day); });
        // Adding the button to the layout puts it in the list's widget tree, and the header goes
        // with it.
        list.addWidget(&header->button());
        // A day's records come and go with a fade as it opens and closes, and the days below move with
        // them.
        auto* block = new QWidget;
        auto* rows = new QVBoxLayout(block);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        bool first = true;
        for (const auto& record : group.records) {
            // Lines go between rows, not around them: three records get two.
            if (!first) {
                rows->addWidget(new Hairline(0));
            }
            first = false;
            rows->addWidget(historyRow(record));
        }
        // Starts open or closed without animating, and takes the chevron's duration so that both
        // finish together.
        auto* host = new FadeCollapseHost(block, m_clock, ActivityDayHeader::kTurnSeconds,
                                          motion::kStandardCurve, !collapsed);
        list.addWidget(host);
        // Kept so that syncDays can animate this day later without a rebuild.
        m_days.push_back(DayView{header, host});
    }
}

// Lists the entries in the order the model gives them, with lines between and the total below; an
// empty vocabulary shows only a message.
void ActivityPage::fillVocabulary(QVBoxLayout& list) {
    const auto& vocabulary = m_model.stats().vocabulary();
    if (vocabulary.isEmpty()) {
        list.setContentsMargins(0, 0, 0, 0);
        list.addWidget(emptyState(QStringLiteral("character.book.closed"), QStringLiteral("还没有词汇记录"),
                                  QStringLiteral("翻译过的英文词会自动收录到这里")));
        return;
    }
    list.setContentsMargins(a::kSideMargin, 0, a::kSideMargin, 0);
    bool first = true;
    for (const auto& entry : vocabulary) {
        if (!first) {
            list.addWidget(new Hairline(0));
        }
        first = false;
        list.addWidget(vocabRow(entry));
    }
    // Counts entries, not how often they occurred: two words seen 3 and 5 times give 2.
    auto* footer = new ThemedLabel(QString::number(vocabulary.size()) + QStringLiteral(" 词"),
                                   fonts::brand(a::kVocabFooterSize), system_colors::kTertiaryLabel);
    footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    footer->setContentsMargins(0, a::kVocabFooterTop, 0, a::kVocabFooterBottom);
    list.addWidget(footer);
}

QWidget* ActivityPage::historyRow(const HistoryRecord& record) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, a::kRowVerticalPadding, 0, a::kRowVerticalPadding);
    layout->setSpacing(a::kRowSpacing);
    // The stretch of 1 gives the text the spare width, which keeps the time and the copy button at
    // the right edge.
    layout->addWidget(new ActivityRecordText(record.original, record.translation), 1);
    layout->addSpacing(8);
    auto* time = new ThemedLabel(m_model.formatTime(record.createdAt), fonts::brand(a::kTimeSize),
                                 system_colors::kTertiaryLabel);
    layout->addWidget(time);
    // Copies the translation, not the original. The id in the key lets the focus return to the
    // same record after a rebuild.
    layout->addWidget(
        copyButton(record.translation, QStringLiteral("activity.copy:%1").arg(record.id.value_or(-1))));
    return row;
}

QWidget* ActivityPage::vocabRow(const VocabRecord& entry) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, a::kRowVerticalPadding, 0, a::kRowVerticalPadding);
    layout->setSpacing(a::kRowSpacing);
    // No stretch here: the word keeps its natural width and the stretch after it pushes count and
    // button to the right.
    layout->addWidget(
        new ThemedLabel(entry.word, fonts::brand(a::kVocabWordSize), system_colors::kPrimaryLabel), 0);
    layout->addStretch(1);
    auto* count = new ThemedLabel(QStringLiteral("×") + QString::number(entry.count),
                                  fonts::brand(a::kVocabCountSize), system_colors::kSecondaryLabel);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Gives short counts one common width, so that they line up down the list.
    count->setMinimumWidth(a::kVocabCountWidth);
    layout->addWidget(count);
    // The word itself serves as the key by which the focus finds this button again.
    layout->addWidget(copyButton(entry.word, QStringLiteral("activity.copy-word:") + entry.word));
    return row;
}

// The key becomes the object name, which rebuildContent uses to restore the focus, so it should
// tell the buttons of one list apart.
QWidget* ActivityPage::copyButton(const QString& text, const QString& key) {
    auto* button = new PaintedButton(
        [](QPainter& painter, const QRectF& bounds, const auto& adjust) {
            // Centres the symbol: in a box of 22 it starts at 11 - 5.5 = 5.5 both ways.
            const QRectF box(bounds.center().x() - a::kCopySymbol / 2.0,
                             bounds.center().y() - a::kCopySymbol / 2.0, a::kCopySymbol, a::kCopySymbol);
            line_symbol::paint(painter, box, QStringLiteral("doc.on.doc"), adjust(secondary()));
        },
        QSize(a::kCopyBox, a::kCopyBox), PressStyle::refined, m_clock);
    button->setAccessibleName(QStringLiteral("复制"));
    // Rows all have a "复制": the text it copies tells them apart.
    button->setAccessibleDescription(text);
    button->setObjectName(key);
    // The text is captured by value because the button outlives the record it was built from.
    // Without a callback the click does nothing.
    connect(button, &QAbstractButton::clicked, this, [this, text] {
        if (m_copyText) {
            m_copyText(text);
        }
    });
    return button;
}

// Serves the empty and the unavailable cases alike; the padding of 80 above and below sets the
// message off from the controls.
QWidget* ActivityPage::emptyState(const QString& icon, const QString& title, const QString& subtitle) {
    auto* state = new QWidget;
    auto* column = new QVBoxLayout(state);
    column->setContentsMargins(0, a::kEmptyPadding, 0, a::kEmptyPadding);
    column->setSpacing(a::kEmptySpacing);
    auto* symbol = new PaintedButton(
        [icon](QPainter& painter, const QRectF& bounds, const auto&) {
            // The widget is 4 taller than the icon and the icon keeps to the top, so those 4
            // points add to the gap before the title.
            line_symbol::paint(painter, bounds.adjusted(0, 0, 0, -4), icon, tertiary());
        },
        QSize(a::kEmptyIconSize, a::kEmptyIconSize + 4), PressStyle::quiet, m_clock);
    // The button serves only as a painted surface: disabled and without focus, it takes no clicks
    // and is no Tab stop.
    symbol->setEnabled(false);
    symbol->setFocusPolicy(Qt::NoFocus);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* titleLabel =
        new ThemedLabel(title, fonts::brand(a::kEmptyTitleSize), system_colors::kSecondaryLabel);
    titleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(titleLabel);
    auto* subtitleLabel =
        new ThemedLabel(subtitle, fonts::brand(a::kEmptySubtitleSize), system_colors::kTertiaryLabel);
    subtitleLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitleLabel);
    return state;
}

} // namespace quill
