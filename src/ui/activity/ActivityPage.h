#pragma once

#include "core/async/Clock.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace quill {

class ActivityChart;
class ActivityDayHeader;
class FadeCollapseHost;
class FadeSlideHost;
class FadeTransition;
class ActivityPageModel;
class PaintedButton;
struct VocabRecord;
struct HistoryRecord;

/// The activity page: the metric chooser, the chart of the chosen metric, the two sub-tabs ("转换记录"
/// and "生词本") with their counts, the retention limit with the clear button, and the history grouped
/// by day or the vocabulary. It follows its model, which follows the stores' change notifications, so a
/// conversion made while the page is open shows up. Takes the width its host gives it.
class ActivityPage final : public QWidget {
    Q_OBJECT
public:
    /// Puts a text on the clipboard (the application's clipboard service).
    using CopyText = std::function<void(const QString& text)>;

    /// The model and the clock must outlive the page.
    ActivityPage(ActivityPageModel& model, Clock& clock, CopyText copyText,
                 std::optional<QTimeZone> zone = std::nullopt, QWidget* parent = nullptr);
    ~ActivityPage() override;

    [[nodiscard]] ActivityChart& chart() const { return *m_chart; }
    [[nodiscard]] QLineEdit& retentionField() const { return *m_retentionField; }
    [[nodiscard]] PaintedButton& clearButton() const { return *m_clearButton; }

    [[nodiscard]] FadeSlideHost& retentionRow() const { return *m_retentionRow; }
    /// The line beside the metric chooser telling a metric that was not saved.
    [[nodiscard]] QLabel& chartMetricFailureLine() const { return *m_chartMetricFailure; }
    /// The line under the retention field telling a limit that was not saved.
    [[nodiscard]] QLabel& retentionFailureLine() const { return *m_retentionFailure; }
    /// The header of `day` in the history list and the fade of its records; null when not listed.
    [[nodiscard]] ActivityDayHeader* dayHeader(const QString& day) const;
    [[nodiscard]] const FadeTransition* dayRecords(const QString& day) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildMetricRow(QVBoxLayout& page);
    void buildTabs(QVBoxLayout& page);
    void buildRetentionRow(QVBoxLayout& page);
    void refresh();
    void rebuildContent();
    void fillHistory(QVBoxLayout& list);
    void fillVocabulary(QVBoxLayout& list);
    /// The sub-tab buttons show which one is open (for screen readers; the paint reads the model).
    void syncTabs();
    [[nodiscard]] QWidget* historyRow(const HistoryRecord& record);
    [[nodiscard]] QWidget* vocabRow(const VocabRecord& entry);
    /// Turns each day's chevron and fades its records to the model's collapse state.
    void syncDays(bool animated);
    /// `key` names the button among the list's rows, so the keyboard finds it again after a rebuild.
    [[nodiscard]] QWidget* copyButton(const QString& text, const QString& key);
    [[nodiscard]] QWidget* emptyState(const QString& icon, const QString& title, const QString& subtitle);
    void chooseMetric();
    void commitRetentionField();

    ActivityPageModel& m_model;
    Clock& m_clock;
    CopyText m_copyText;
    std::optional<QTimeZone> m_zone;
    QString m_shownMetric;
    QStringList m_contentSignature;

    ActivityChart* m_chart = nullptr;
    PaintedButton* m_metricButton = nullptr;
    QLabel* m_chartMetricFailure = nullptr;
    PaintedButton* m_historyTab = nullptr;
    PaintedButton* m_vocabTab = nullptr;
    FadeSlideHost* m_retentionRow = nullptr;
    QLineEdit* m_retentionField = nullptr;
    QLabel* m_retentionFailure = nullptr;
    PaintedButton* m_clearButton = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    struct DayView {
        QPointer<ActivityDayHeader> header;
        QPointer<FadeCollapseHost> block;
    };
    std::vector<DayView> m_days;
};

} // namespace quill
