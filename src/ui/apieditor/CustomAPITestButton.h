#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"

#include <QObject>
#include <QString>
#include <memory>

class QColor;
class QPainter;
class QRectF;

namespace quill {

class PaintedButton;
class RepeatingTimer;

/// The connection-test button of the custom-API form: a small spinner while the test runs, a check mark
/// during the success flash, a retry arrow after a failed test, each with its caption. A new look
/// cross-fades from the old one along the page's curve. Lives as long as its button.
class CustomAPITestButton final : public QObject {
    Q_OBJECT
public:
    enum class Mark { none, spinner, check, retry };
    struct Look {
        Mark mark = Mark::none;
        QString caption;
        friend bool operator==(const Look&, const Look&) = default;
    };

    /// The look for the editor's and the page's state.
    [[nodiscard]] static Look lookFor(bool testing, bool showTestSuccess, bool lastTestFailed);

    /// The button is owned by the caller (through the Qt tree); this object by the button.
    explicit CustomAPITestButton(Clock& clock);
    ~CustomAPITestButton() override;

    [[nodiscard]] PaintedButton& button() const { return *m_button; }
    [[nodiscard]] const Look& look() const { return m_look; }
    /// Shows `look`, cross-faded unless `animated` is false or motion is reduced.
    void setLook(Look look, bool animated);
    /// 0 the previous look … 1 the current one.
    [[nodiscard]] const ClockAnimation& crossfade() const { return m_crossfade; }

private:
    void paintLook(QPainter& painter, const QRectF& bounds, const Look& look, const QColor& colour) const;
    void updateSpinner();

    Clock& m_clock;
    PaintedButton* m_button; // owns this object
    Look m_look;
    Look m_previous;
    ClockAnimation m_crossfade;
    std::unique_ptr<RepeatingTimer> m_spinnerTimer;
};

} // namespace quill
