#pragma once

#include <QMargins>
#include <QWidget>

namespace quill {

class CompactLogo;

/// Paints the compact logo with everything that reaches beyond its frame (hover lift, shadow,
/// update dot and badge, bubbles). It lies over the logo in an ancestor and lets every click through.
class CompactLogoOverlay final : public QWidget {
    Q_OBJECT
public:
    /// Room around the logo's frame.
    static constexpr QMargins kMargins{48, 76, 136, 18};

    CompactLogoOverlay(const CompactLogo& logo, QWidget* host);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintLogo(QPainter& painter, const QRectF& frame) const;
    void paintUpdateDot(QPainter& painter, QPointF centre) const;
    void paintBadge(QPainter& painter, QPointF centre) const;
    void paintBubbles(QPainter& painter, QPointF centre) const;

    const CompactLogo& m_logo;
};

} // namespace quill
