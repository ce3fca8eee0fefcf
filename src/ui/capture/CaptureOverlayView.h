#pragma once

#include "core/async/Clock.h"
#include "ui/capture/CaptureFlowLayout.h"
#include "ui/kit/ClockAnimation.h"

#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <map>
#include <memory>

namespace quill {

class CaptureOverlayModel;
class CaptureWordAnimation;

/// The capture overlay's card: the tokens flowed into lines with the caret after the word being typed
/// (or the converting line), and the key hint row while the pointer is over it, on a rounded card with
/// two soft shadows and a margin that holds them. Dragging it moves its window. Main thread.
class CaptureOverlayView final : public QWidget {
    Q_OBJECT

public:
    /// One painted text: a token or the converting line, in card content coordinates.
    struct Piece {
        QRect frame;
        QString text;
        /// The caret after the text of the typing token.
        bool caret = false;
    };

    CaptureOverlayView(CaptureOverlayModel& model, Clock& clock, QWidget* parent = nullptr);
    ~CaptureOverlayView() override;

    /// The window size the card needs (margin included).
    [[nodiscard]] QSize fittingSize() const;
    /// The card's rectangle in the window.
    [[nodiscard]] QRectF cardRect() const;
    /// The texts of the content, in order, as laid out now.
    [[nodiscard]] QList<Piece> pieces() const;
    /// The text a word token shows now; empty for an unknown id.
    [[nodiscard]] QString shownText(std::int64_t id) const;
    [[nodiscard]] double hintOpacity() const { return m_hintOpacity.value(); }
    /// Height of the content (tokens or converting line, and the hint row while hovering).
    [[nodiscard]] int contentHeight() const;
    void setOpaqueDesktop(bool opaque);

    [[nodiscard]] static QFont textFont();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncWords();
    [[nodiscard]] QList<CaptureFlowLayout::Item> items(QStringList& texts) const;
    [[nodiscard]] int hintRowHeight() const;
    void paintHintRow(QPainter& painter, QPointF origin) const;
    void updateMask();

    CaptureOverlayModel& m_model;
    Clock& m_clock;
    std::map<std::int64_t, std::unique_ptr<CaptureWordAnimation>> m_words;
    ClockAnimation m_hintOpacity;
    QPoint m_dragOffset;
    bool m_opaqueDesktop = false;
};

} // namespace quill
