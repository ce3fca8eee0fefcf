#pragma once

#include "replacement/ToastContent.h"
#include "ui/kit/LimitedText.h"
#include "ui/toast/ToastLayoutKind.h"
#include "ui/toast/ToastLine.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <vector>

namespace quill {

/// The card laid out for one content and width: its height, where the marker, the hairline and each
/// text block go, in card coordinates (the card's top-left corner is 0, 0). Painting reads it; it
/// does not paint.
class ToastCardLayout {
public:
    struct TextBlock {
        ToastLine::Kind kind;
        std::shared_ptr<LimitedText> text;
        QPointF topLeft;
        /// Foreground opacity of the block (diff runs carry their own on top).
        double opacity = 1.0;
    };

    /// `foreground` colours the diff runs; build a new layout when the appearance changes.
    ToastCardLayout(const ToastContent& content, double cardWidth, const QColor& foreground);

    [[nodiscard]] ToastLayoutKind kind() const { return m_kind; }
    [[nodiscard]] QSizeF cardSize() const { return m_cardSize; }
    /// The window around the card: the card plus the shadow padding on every side.
    [[nodiscard]] QSizeF windowSize() const;
    [[nodiscard]] double cornerRadius() const;
    [[nodiscard]] const QString& marker() const { return m_marker; }
    /// The box the marker is centred in.
    [[nodiscard]] QRectF markerBox() const { return m_markerBox; }
    [[nodiscard]] bool hasHairline() const { return m_kind == ToastLayoutKind::standard; }
    [[nodiscard]] QRectF hairline() const;
    [[nodiscard]] const std::vector<TextBlock>& blocks() const { return m_blocks; }
    /// The stacked layout's icon box and symbol name.
    [[nodiscard]] QRectF stackedIconBox() const { return m_iconBox; }
    [[nodiscard]] const QString& stackedSymbol() const { return m_symbol; }

    [[nodiscard]] static QFont markerFont();
    [[nodiscard]] static QFont fontFor(ToastLine::Kind kind);
    [[nodiscard]] static int maxLinesFor(ToastLine::Kind kind);

private:
    void layOutStandard(const ToastContent& content, const QColor& foreground);
    void layOutStacked(const ToastContent& content);

    ToastLayoutKind m_kind;
    double m_width;
    QSizeF m_cardSize;
    QString m_marker;
    QRectF m_markerBox;
    QRectF m_iconBox;
    QString m_symbol;
    std::vector<TextBlock> m_blocks;
};

} // namespace quill
