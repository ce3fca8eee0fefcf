/*
 * Lays a text out at a fixed width and, when it needs too many lines, searches for the longest cut
 * that fits. The constructor does this work once through layOut, then measures the layout it
 * keeps. Drawing and the line count read that stored layout, so a new width or text needs a new
 * object.
 */
#include "ui/kit/LimitedText.h"

#include <QPainter>
#include <QTextOption>
#include <algorithm>

namespace quill {

namespace {

const QString kEllipsis = QStringLiteral("…");

// Clips the runs to a text of `length` characters plus the ellipsis. With length 5, a run starting
// at 2 and 10 long becomes 3 long, then 4 to cover the ellipsis. That growth looks at the last run
// in the list, so the runs should come in text order.
QList<QTextLayout::FormatRange> cutFormats(const QList<QTextLayout::FormatRange>& formats, int length) {
    QList<QTextLayout::FormatRange> cut;
    for (const auto& range : formats) {
        if (range.start >= length) {
            continue;
        }
        auto copy = range;
        copy.length = std::min(range.start + range.length, length) - range.start;
        cut.append(copy);
    }
    // The ellipsis continues the run it follows.
    if (!cut.isEmpty() && cut.last().start + cut.last().length == length) {
        cut.last().length += static_cast<int>(kEllipsis.size());
    }
    return cut;
}

} // namespace

LimitedText::LimitedText(QString text, QFont font, double width, int maxLines, Qt::Alignment alignment,
                         QList<QTextLayout::FormatRange> formats)
    : m_text(std::move(text))
    , m_font(std::move(font))
    , m_width(std::max(1.0, width))
    , m_maxLines(std::max(1, maxLines))
    , m_alignment(alignment) {
    m_shown = m_text;
    m_layout = layOut(m_text, formats);
    if (m_layout->lineCount() > m_maxLines) {
        // The longest prefix that, with an ellipsis, still fits the line limit.
        const auto lastLine = m_layout->lineAt(m_maxLines - 1);
        // The search stays within the last permitted line, as the text before it already fills the
        // lines above. For a line from 40 to 60 it tries 50 first, then 55 if that fits or 44 if
        // not.
        int low = lastLine.textStart();
        int high = lastLine.textStart() + lastLine.textLength();
        std::unique_ptr<QTextLayout> best;
        while (low <= high) {
            const int middle = (low + high) / 2;
            QString candidate = m_text.left(middle);
            // Trailing spaces go, so the ellipsis sits against the last word.
            while (!candidate.isEmpty() && candidate.back().isSpace()) {
                candidate.chop(1);
            }
            candidate += kEllipsis;
            auto layout = layOut(candidate, cutFormats(formats, static_cast<int>(candidate.size() - 1)));
            if (layout->lineCount() <= m_maxLines) {
                best = std::move(layout);
                m_shown = candidate;
                low = middle + 1;
            } else {
                high = middle - 1;
            }
        }
        // Not even the shortest cut fitted, so the ellipsis stands alone.
        if (!best) {
            m_shown = kEllipsis;
            best = layOut(m_shown, {});
        }
        m_layout = std::move(best);
    }
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const auto line = m_layout->lineAt(i);
        m_naturalWidth = std::max(m_naturalWidth, line.naturalTextWidth());
        // Lines run downwards, so the last pass leaves the bottom edge of the text.
        m_height = line.y() + line.height();
    }
}

int LimitedText::lineCount() const {
    return m_layout->lineCount();
}

std::unique_ptr<QTextLayout> LimitedText::layOut(const QString& text,
                                                 const QList<QTextLayout::FormatRange>& formats) const {
    auto layout = std::make_unique<QTextLayout>(text, m_font);
    QTextOption option(m_alignment);
    // A word wider than the line is broken inside rather than running past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setFormats(formats);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    double y = 0.0;
    while (true) {
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            break;
        }
        // The width comes first: it decides what the line holds, and so the height added below.
        line.setLineWidth(m_width);
        line.setPosition(QPointF(0.0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

void LimitedText::draw(QPainter& painter, QPointF topLeft) const {
    m_layout->draw(&painter, topLeft);
}

} // namespace quill
