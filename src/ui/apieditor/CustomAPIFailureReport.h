#pragma once

#include "core/async/Clock.h"

#include <QString>
#include <QWidget>
#include <optional>

namespace quill {

class PaintedButton;
class ThemedLabel;

/// What a failed connection test said, under the form's buttons: the message, and the details behind a
/// "错误详情" disclosure (collapsed for each new report). Both texts can be selected.
class CustomAPIFailureReport final : public QWidget {
    Q_OBJECT
public:
    explicit CustomAPIFailureReport(Clock& clock, QWidget* parent = nullptr);

    void setReport(const QString& message, const std::optional<QString>& details);
    [[nodiscard]] bool detailsExpanded() const { return m_expanded; }
    void setDetailsExpanded(bool expanded);

private:
    bool m_expanded = false;
    bool m_hasDetails = false;
    ThemedLabel* m_message;
    PaintedButton* m_toggle;
    ThemedLabel* m_details;
};

} // namespace quill
