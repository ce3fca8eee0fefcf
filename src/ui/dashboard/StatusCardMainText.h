#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"

#include <QWidget>

namespace quill {

/// The status card's big line: the credit percentage (40 pt, cross-fading when the figure changes)
/// or a custom model's name (24 pt, shrinking to half size before it is cut short).
class StatusCardMainText final : public QWidget {
    Q_OBJECT
public:
    explicit StatusCardMainText(Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const { return m_text; }
    /// `large` is the percentage form; `animated` cross-fades from the text shown before.
    void setText(const QString& text, bool large, bool animated);

    /// The font size that fits `text` into `width` at `size`, down to half of it.
    [[nodiscard]] static double fittedSize(const QString& text, double size, double width);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintText(QPainter& painter, const QString& text, double opacity) const;

    QString m_text;
    QString m_previous;
    bool m_large = true;
    ClockAnimation m_fade;
};

} // namespace quill
