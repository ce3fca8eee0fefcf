#include "ui/capture/CaptureOverlayView.h"

#include "ui/capture/CaptureOverlayMetrics.h"
#include "ui/capture/CaptureOverlayModel.h"
#include "ui/capture/CaptureWordAnimation.h"
#include "ui/kit/DevicePixelMask.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SoftShadow.h"
#include "ui/kit/Theme.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <cmath>

namespace quill {

namespace m = capture_overlay_metrics;

namespace {

constexpr CubicBezier kEaseOut{0.0, 0.0, 0.58, 1.0};
constexpr int kWrapFlags = Qt::TextWrapAnywhere;

int idealWidth(const QString& text) {
    return static_cast<int>(std::ceil(QFontMetricsF(CaptureOverlayView::textFont()).horizontalAdvance(text)));
}

/// One line on the frame's top edge when it fits, else wrapped inside the frame; never clipped (a
/// fallback font's taller glyphs would lose their descenders).
void drawPiece(QPainter& painter, const QRect& frame, const QString& text) {
    if (idealWidth(text) <= frame.width()) {
        const QFontMetricsF metrics(painter.font());
        painter.drawText(QPointF(frame.x(), frame.y() + metrics.ascent()), text);
        return;
    }
    painter.drawText(frame, Qt::AlignLeft | Qt::AlignTop | kWrapFlags | Qt::TextDontClip, text);
}

struct Hint {
    QString key;
    QString label;
};

const QList<Hint>& hints() {
    static const QList<Hint> all{{QStringLiteral("⏎"), QStringLiteral("成稿并粘贴")},
                                 {QStringLiteral("Ctrl+⏎"), QStringLiteral("原样")},
                                 {QStringLiteral("esc"), QStringLiteral("取消")}};
    return all;
}

QFont keyFont() {
    return fonts::system(m::kHintKeyPixelSize, QFont::Bold);
}
QFont labelFont() {
    return fonts::system(m::kHintLabelPixelSize, QFont::Light);
}

QSize keySize(const QString& key) {
    const QFontMetrics metrics(keyFont());
    return {metrics.horizontalAdvance(key) + 2 * m::kHintKeyInsetHorizontal,
            metrics.height() + 2 * m::kHintKeyInsetVertical};
}

} // namespace

CaptureOverlayView::CaptureOverlayView(CaptureOverlayModel& model, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_clock(clock)
    , m_hintOpacity(clock, 0.0) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    m_hintOpacity.setOnFrame([this](double) { update(); });
    connect(&m_model, &CaptureOverlayModel::changed, this, [this] {
        syncWords();
        update();
    });
    syncWords();
}

CaptureOverlayView::~CaptureOverlayView() = default;

QFont CaptureOverlayView::textFont() {
    return fonts::system(m::kTextPixelSize, QFont::Light);
}

void CaptureOverlayView::syncWords() {
    // A word keeps its animation while tokens around it come and go.
    std::map<std::int64_t, std::unique_ptr<CaptureWordAnimation>> kept;
    for (const auto& token : m_model.tokens()) {
        if (token.role != CaptureToken::Role::word) {
            continue;
        }
        auto found = m_words.find(token.id);
        if (found != m_words.end()) {
            found->second->update(token.english, token.loadingArtifact);
            kept.emplace(token.id, std::move(found->second));
        } else {
            const QPointer<CaptureOverlayView> self(this);
            kept.emplace(token.id, std::make_unique<CaptureWordAnimation>(m_clock, token.raw, token.english,
                                                                          token.loadingArtifact, [self] {
                                                                              if (self) {
                                                                                  self->update();
                                                                              }
                                                                          }));
        }
    }
    m_words = std::move(kept);
}

QString CaptureOverlayView::shownText(std::int64_t id) const {
    const auto found = m_words.find(id);
    return found == m_words.end() ? QString() : found->second->shown();
}

QList<CaptureFlowLayout::Item> CaptureOverlayView::items(QStringList& texts) const {
    const QFontMetrics metrics(textFont());
    QList<CaptureFlowLayout::Item> items;
    for (const auto& token : m_model.tokens()) {
        QString text;
        switch (token.role) {
        case CaptureToken::Role::word:
            text = shownText(token.id);
            break;
        case CaptureToken::Role::sep:
            text = token.raw;
            break;
        case CaptureToken::Role::typing:
            text = token.raw + QString::fromUtf16(m::kCaretGlyph);
            break;
        }
        texts.append(text);
        const QSize ideal(idealWidth(text), metrics.height());
        items.append({ideal, [text](int width) {
                          const QFontMetrics wrapping(textFont());
                          const QRect box =
                              wrapping.boundingRect(QRect(0, 0, width, 1 << 20), kWrapFlags, text);
                          return QSize(std::min(box.width(), width), box.height());
                      }});
    }
    return items;
}

int CaptureOverlayView::hintRowHeight() const {
    int height = QFontMetrics(labelFont()).height();
    for (const auto& hint : hints()) {
        height = std::max(height, keySize(hint.key).height());
    }
    return height;
}

int CaptureOverlayView::contentHeight() const {
    int height = 0;
    if (m_model.correcting()) {
        height = QFontMetrics(textFont()).height();
    } else {
        QStringList texts;
        height = CaptureFlowLayout(m::kTokenSpacing, m::kLineSpacing)
                     .sizeThatFits(items(texts), m::kContentWidth)
                     .height();
        if (m_model.hovering()) {
            height += m::kStackSpacing + hintRowHeight();
        }
    }
    return height;
}

QSize CaptureOverlayView::fittingSize() const {
    return {m::kCardWidth + 2 * m::kOuterMargin,
            contentHeight() + 2 * m::kInsetVertical + 2 * m::kOuterMargin};
}

QRectF CaptureOverlayView::cardRect() const {
    const QSize fitting = fittingSize();
    return {QPointF(m::kOuterMargin, m::kOuterMargin),
            QSizeF(fitting.width() - 2 * m::kOuterMargin, fitting.height() - 2 * m::kOuterMargin)};
}

QList<CaptureOverlayView::Piece> CaptureOverlayView::pieces() const {
    QList<Piece> pieces;
    if (m_model.correcting()) {
        const QFontMetrics metrics(textFont());
        pieces.append(
            {QRect(0, 0, m::kContentWidth, metrics.height()), QString::fromUtf16(m::kCorrectingText)});
        return pieces;
    }
    QStringList texts;
    const auto all = items(texts);
    const auto arrangement =
        CaptureFlowLayout(m::kTokenSpacing, m::kLineSpacing).place(all, m::kContentWidth);
    const auto& tokens = m_model.tokens();
    for (qsizetype i = 0; i < all.size(); ++i) {
        pieces.append({QRect(arrangement.origins.at(i), arrangement.sizes.at(i)), texts.at(i),
                       tokens.at(i).role == CaptureToken::Role::typing});
    }
    return pieces;
}

void CaptureOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    const QRectF card = cardRect();
    SoftShadow{m::kLargeShadowRadius, QPointF(0, m::kLargeShadowOffsetY),
               QColor::fromRgbF(0, 0, 0, static_cast<float>(m::kLargeShadowOpacity))}
        .paint(painter, card, m::kCornerRadius);
    SoftShadow{m::kSmallShadowRadius, QPointF(0, m::kSmallShadowOffsetY),
               QColor::fromRgbF(0, 0, 0, static_cast<float>(m::kSmallShadowOpacity))}
        .paint(painter, card, m::kCornerRadius);
    QPainterPath shape;
    shape.addRoundedRect(card, m::kCornerRadius, m::kCornerRadius);
    painter.fillPath(shape, theme::resolve(m::kSurface));

    const QPointF content = card.topLeft() + QPointF(m::kInsetHorizontal, m::kInsetVertical);
    painter.translate(content);
    const QColor ink = theme::resolve(m::kText);
    painter.setFont(textFont());
    if (m_model.correcting()) {
        painter.setPen(theme::withOpacity(ink, m::kCorrectingOpacity));
        for (const auto& piece : pieces()) {
            drawPiece(painter, piece.frame, piece.text);
        }
        return;
    }
    int bottom = 0;
    for (const auto& piece : pieces()) {
        bottom = std::max(bottom, piece.frame.bottom() + 1);
        painter.setPen(ink);
        if (!piece.caret) {
            drawPiece(painter, piece.frame, piece.text);
            continue;
        }
        const QString caret = QString::fromUtf16(m::kCaretGlyph);
        const QString typed = piece.text.chopped(caret.size());
        const QFontMetricsF metrics(textFont());
        const bool oneLine = idealWidth(piece.text) <= piece.frame.width();
        // A wrapped token keeps its caret on its last line's left edge.
        const QPointF caretAt = oneLine
                                    ? QPointF(piece.frame.x() + metrics.horizontalAdvance(typed),
                                              piece.frame.y() + metrics.ascent())
                                    : QPointF(piece.frame.x(), piece.frame.bottom() + 1 - metrics.descent());
        drawPiece(painter, oneLine ? piece.frame : piece.frame.adjusted(0, 0, 0, -metrics.height()), typed);
        painter.setPen(m_model.caretOn() ? ink : QColor(Qt::transparent));
        painter.drawText(caretAt, caret);
    }
    if (m_model.hovering() || m_hintOpacity.value() > 0.0) {
        painter.setOpacity(m_hintOpacity.value());
        paintHintRow(painter, QPointF(0, bottom + m::kStackSpacing));
    }
}

void CaptureOverlayView::paintHintRow(QPainter& painter, QPointF origin) const {
    const int rowHeight = hintRowHeight();
    const QFontMetrics labelMetrics(labelFont());
    double x = origin.x();
    for (const auto& hint : hints()) {
        const QSize key = keySize(hint.key);
        const QRectF keyBox(x, origin.y() + (rowHeight - key.height()) / 2.0, key.width(), key.height());
        QPainterPath pill;
        pill.addRoundedRect(keyBox, m::kHintKeyCornerRadius, m::kHintKeyCornerRadius);
        painter.fillPath(pill, theme::resolve(m::kHintKeyFill));
        painter.setFont(keyFont());
        painter.setPen(theme::resolve(m::kHintKeyText));
        painter.drawText(keyBox, Qt::AlignCenter | Qt::TextSingleLine, hint.key);
        x += key.width() + m::kHintInnerSpacing;
        const int labelWidth = labelMetrics.horizontalAdvance(hint.label);
        const QRectF labelBox(x, origin.y() + (rowHeight - labelMetrics.height()) / 2.0, labelWidth,
                              labelMetrics.height());
        painter.setFont(labelFont());
        painter.setPen(theme::resolve(m::kHintLabel));
        painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, hint.label);
        x += labelWidth + m::kHintSpacing;
    }
}

void CaptureOverlayView::enterEvent(QEnterEvent*) {
    m_hintOpacity.animateTo(1.0, m::kHoverSeconds, kEaseOut);
    m_model.setHovering(true);
}

void CaptureOverlayView::leaveEvent(QEvent*) {
    m_hintOpacity.animateTo(0.0, m::kHoverSeconds, kEaseOut);
    m_model.setHovering(false);
}

void CaptureOverlayView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_dragOffset = event->globalPosition().toPoint() - window()->pos();
    }
}

void CaptureOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) != 0) {
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
    }
}

void CaptureOverlayView::resizeEvent(QResizeEvent*) {
    updateMask();
}

void CaptureOverlayView::setOpaqueDesktop(bool opaque) {
    m_opaqueDesktop = opaque;
    updateMask();
    update();
}

void CaptureOverlayView::updateMask() {
    // Without a compositor the transparent margin would show as black: keep the card only.
    if (!m_opaqueDesktop) {
        DevicePixelMask::of(*this).clear();
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(cardRect(), m::kCornerRadius, m::kCornerRadius);
    DevicePixelMask::of(*this).set(shape);
}

} // namespace quill
