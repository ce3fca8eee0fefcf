#pragma once

#include "core/async/Clock.h"
#include "settings/DynamicColor.h"
#include "ui/kit/FocusRing.h"

#include <QAbstractButton>
#include <QFont>

namespace quill {

class PressFeedback;

/// A line of plain text that acts as a link: pointing hand and brightening on hover, the refined
/// press style while held. The text sits `kRingRoom` inside the button's edges, where the focus ring
/// runs.
class TextLinkButton final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kRingRoom = focus_ring::kMargin + 1;

    TextLinkButton(const QString& text, QFont font, DynamicColor colour, Clock& clock,
                   QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    DynamicColor m_colour;
    PressFeedback* m_feedback; // owned by this widget (Qt parent)
};

} // namespace quill
