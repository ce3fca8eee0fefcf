/*
 * Computes the geometry of a toast card once, in the constructor, for a given width; the content
 * decides which of three layouts is used. Text becomes blocks with a position and an opacity, and
 * the card's height follows from the heights of those blocks. The marker and icon boxes are set
 * along the way, and windowSize() adds the room for the shadow afterwards.
 */
#include "ui/toast/ToastCardLayout.h"

#include "ui/kit/Fonts.h"
#include "ui/toast/ToastCopy.h"
#include "ui/toast/ToastMetrics.h"

#include <QFontMetricsF>
#include <QTextCharFormat>
#include <algorithm>

namespace quill {

namespace m = toast_metrics;

namespace {

// Appends the runs to `text` and returns one format per run. The ranges index that same string, so
// the caller must pass it empty and lay out exactly the result.
QList<QTextLayout::FormatRange> diffFormats(const QList<TextDiffRun>& runs, QString& text, const QColor& fg) {
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : runs) {
        QTextCharFormat format;
        QColor colour = fg;
        switch (run.style) {
        case TextDiffStyle::unchanged:
            format.setFontWeight(QFont::Light);
            colour.setAlphaF(static_cast<float>(m::kDiffUnchangedOpacity));
            break;
        case TextDiffStyle::inserted:
            format.setFontWeight(QFont::Bold);
            break;
        case TextDiffStyle::deleted:
            format.setFontWeight(QFont::Light);
            format.setFontStrikeOut(true);
            colour.setAlphaF(static_cast<float>(m::kDiffDeletedOpacity));
            break;
        }
        format.setForeground(colour);
        // The start is the length before the run is added: runs "ab" and "cde" give the ranges (0,
        // 2) and (2, 3).
        formats.append({static_cast<int>(text.size()), static_cast<int>(run.text.size()), format});
        text += run.text;
    }
    return formats;
}

} // namespace

ToastCardLayout::ToastCardLayout(const ToastContent& content, double cardWidth, const QColor& foreground)
    : m_kind(toastLayoutKind(content))
    , m_width(cardWidth)
    , m_marker(toast_copy::marker(content)) {
    switch (m_kind) {
    case ToastLayoutKind::iconOnly:
        m_cardSize = QSizeF(m_width, m::kIconOnlyHeight);
        // Without any text the marker has the whole card to itself.
        m_markerBox = QRectF(QPointF(0, 0), m_cardSize);
        break;
    case ToastLayoutKind::stacked:
        layOutStacked(content);
        break;
    case ToastLayoutKind::standard:
        layOutStandard(content, foreground);
        break;
    }
}

// The shadow needs its padding on both sides; a low card still gets a window of the minimum row
// height.
QSizeF ToastCardLayout::windowSize() const {
    return {m_cardSize.width() + 2 * m::kShadowPadding,
            std::max(m_cardSize.height() + 2 * m::kShadowPadding, m::kMinimumRowHeight)};
}

double ToastCardLayout::cornerRadius() const {
    return m_kind == ToastLayoutKind::iconOnly ? m::kIconOnlyCornerRadius : m::kCornerRadius;
}

QRectF ToastCardLayout::hairline() const {
    return {m::kMarkerColumnWidth, 0.0, m::kHairlineWidth, m_cardSize.height()};
}

QFont ToastCardLayout::markerFont() {
    QFont font = fonts::monospaced(m::kMarkerFontSize, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, m::kMarkerLetterSpacing);
    return font;
}

QFont ToastCardLayout::fontFor(ToastLine::Kind kind) {
    switch (kind) {
    case ToastLine::Kind::result:
        return fonts::system(m::kResultFontSize, QFont::Bold);
    case ToastLine::Kind::title:
        return fonts::system(m::kTitleFontSize, QFont::DemiBold);
    case ToastLine::Kind::secondary:
        return fonts::system(m::kSecondaryFontSize, QFont::Normal);
    case ToastLine::Kind::diff:
        return fonts::system(m::kDiffFontSize, QFont::Normal);
    }
    return fonts::system(m::kTitleFontSize);
}

int ToastCardLayout::maxLinesFor(ToastLine::Kind kind) {
    switch (kind) {
    case ToastLine::Kind::secondary:
        return m::kSecondaryMaxLines;
    case ToastLine::Kind::diff:
        return m::kDiffMaxLines;
    case ToastLine::Kind::result:
    case ToastLine::Kind::title:
        break;
    }
    return m::kPrimaryMaxLines;
}

// Works in two passes: the blocks are stacked from 0 first, and moved down once the card's height
// is known.
void ToastCardLayout::layOutStandard(const ToastContent& content, const QColor& foreground) {
    const double columnX = m::kMarkerColumnWidth + m::kTextHorizontalPadding;
    const double columnWidth = m_width - m::kMarkerColumnWidth - 2 * m::kTextHorizontalPadding;
    double textHeight = 0.0;
    for (const auto& line : toast_copy::lines(content)) {
        QString text = line.text;
        QList<QTextLayout::FormatRange> formats;
        if (line.kind == ToastLine::Kind::diff) {
            // A diff line's text is rebuilt from its runs, so that the format ranges fit it.
            text.clear();
            formats = diffFormats(line.runs, text, foreground);
        }
        auto block = std::make_shared<LimitedText>(text, fontFor(line.kind), columnWidth,
                                                   maxLinesFor(line.kind), Qt::AlignLeft, formats);
        // Spacing goes between blocks, not before the first one.
        if (!m_blocks.empty()) {
            textHeight += m::kTextSpacing;
        }
        const double opacity = line.kind == ToastLine::Kind::secondary ? m::kSecondaryOpacity : 1.0;
        m_blocks.push_back({line.kind, block, QPointF(columnX, textHeight), opacity});
        textHeight += block->height();
    }
    const double height = std::max(m::kMinimumRowHeight, textHeight + 2 * m::kTextVerticalPadding);
    m_cardSize = QSizeF(m_width, height);
    // The column's content is centred in the row when it is shorter than the row.
    const double top = (height - textHeight) / 2.0;
    for (auto& block : m_blocks) {
        block.topLeft.ry() += top;
    }
    m_markerBox = QRectF(0, 0, m::kMarkerColumnWidth, height);
}

// Centres a row of icon and title, with the optional translation below it.
void ToastCardLayout::layOutStacked(const ToastContent& content) {
    const double innerWidth = m_width - 2 * m::kStackedHorizontalPadding;
    m_symbol = content.systemImage.value_or(QStringLiteral("checkmark"));
    const QFont titleFont = fonts::system(m::kStackedTitleFontSize, QFont::DemiBold);
    const QFontMetricsF titleMetrics(titleFont);
    const double iconSize = m::kStackedTitleFontSize;
    const bool showsTitle = !content.suppressesTitle && !content.title.isEmpty();

    std::shared_ptr<LimitedText> title;
    double rowWidth = iconSize;
    double rowHeight = std::max(iconSize, titleMetrics.height());
    if (showsTitle) {
        // The limit is what remains beside the icon, so a long title cannot push the row past the
        // inner width.
        title = std::make_shared<LimitedText>(content.title, titleFont,
                                              innerWidth - iconSize - m::kStackedIconSpacing, 1);
        rowWidth += m::kStackedIconSpacing + title->naturalWidth();
        rowHeight = std::max(rowHeight, title->height());
    }
    double y = m::kStackedVerticalPadding;
    // The row is centred by the title's natural width, not by the width it was allowed: on a card
    // of 200, an icon of 14, a gap of 6 and a title of 80 make 100, so the icon starts at 50 and
    // the title at 70.
    const double rowX = (m_width - rowWidth) / 2.0;
    m_iconBox = QRectF(rowX, y + (rowHeight - iconSize) / 2.0, iconSize, iconSize);
    if (title) {
        m_blocks.push_back(
            {ToastLine::Kind::title, title,
             QPointF(rowX + iconSize + m::kStackedIconSpacing, y + (rowHeight - title->height()) / 2.0),
             1.0});
    }
    y += rowHeight;
    // A missing and an empty translation are treated alike and add neither spacing nor a block.
    if (content.chineseTranslation && !content.chineseTranslation->isEmpty()) {
        auto chinese = std::make_shared<LimitedText>(
            *content.chineseTranslation, fonts::system(m::kStackedChineseFontSize, QFont::Normal), innerWidth,
            m::kStackedChineseMaxLines, Qt::AlignHCenter);
        y += m::kStackedSpacing;
        // The block starts at the left padding because it spans the inner width and centres its
        // own lines.
        m_blocks.push_back({ToastLine::Kind::secondary, chinese, QPointF(m::kStackedHorizontalPadding, y),
                            m::kSecondaryOpacity});
        y += chinese->height();
    }
    // Unlike the standard layout, the card itself has no minimum height here.
    m_cardSize = QSizeF(m_width, y + m::kStackedVerticalPadding);
    m_markerBox = QRectF();
}

} // namespace quill
