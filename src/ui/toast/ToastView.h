#pragma once

#include "core/async/Clock.h"
#include "replacement/ToastContent.h"
#include "ui/toast/ToastCardLayout.h"

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

namespace quill {

/// One toast card with its shadows on a transparent margin: an inverted card (dark in a light
/// appearance) with a bracketed marker and up to three short lines, or the marker alone, or a
/// centred icon-and-title line over a Chinese line. The marker of a content in progress pulses on
/// the clock while the view is visible; with reduced motion it holds still.
class ToastView final : public QWidget {
    Q_OBJECT
public:
    explicit ToastView(Clock& clock, QWidget* parent = nullptr);
    ~ToastView() override;

    /// Shows `content` on a card `cardWidth` wide and resizes to the fitting size; restarts the pulse.
    void setContent(const ToastContent& content, int cardWidth);
    [[nodiscard]] const ToastContent& content() const { return m_content; }
    /// Card plus shadow padding, for the current content and appearance.
    [[nodiscard]] QSize fittingSize() const;
    [[nodiscard]] const ToastCardLayout& cardLayout() const { return *m_layout; }
    /// The marker's opacity now.
    [[nodiscard]] double markerOpacity() const;
    /// Without a compositor transparent pixels show black: draw no shadows and cut the window to the card.
    void setOpaqueDesktop(bool opaque);
    /// The card's rectangle in the view.
    [[nodiscard]] QRectF cardRect() const;
    /// How many shadow images were blurred so far (two per card size, appearance and scale).
    [[nodiscard]] int shadowRenders() const { return m_shadowRenders; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuildLayout();
    void updatePulse();
    void updateMask();
    void paintShadows(QPainter& painter, const QRectF& card);

    Clock& m_clock;
    ToastContent m_content;
    int m_cardWidth;
    bool m_opaqueDesktop = false;
    std::unique_ptr<ToastCardLayout> m_layout;
    double m_pulseStartSeconds = 0.0;
    std::unique_ptr<RepeatingTimer> m_pulseTimer;
    // Blurring is the costly part of a frame; the shadows change only with the card and the appearance.
    struct ShadowCache {
        QSizeF cardSize;
        double cornerRadius = 0.0;
        QColor largeColour;
        QColor smallColour;
        qreal devicePixelRatio = 0.0;
        QImage large;
        QImage small;
    };
    ShadowCache m_shadows;
    int m_shadowRenders = 0;
};

} // namespace quill
