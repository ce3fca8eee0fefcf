#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;

namespace quill {

/// A text laid out in a width with at most `maxLines` lines, the last one cut at its tail with "…"
/// when the text does not fit. It takes the height it needs up to that limit. Formats colour and
/// style runs of the text (the ellipsis takes the format of the character before it).
class LimitedText {
public:
    LimitedText(QString text, QFont font, double width, int maxLines, Qt::Alignment alignment = Qt::AlignLeft,
                QList<QTextLayout::FormatRange> formats = {});

    [[nodiscard]] double height() const { return m_height; }
    /// The widest line's natural width.
    [[nodiscard]] double naturalWidth() const { return m_naturalWidth; }
    [[nodiscard]] int lineCount() const;
    /// The text as shown (with the ellipsis when cut).
    [[nodiscard]] const QString& shownText() const { return m_shown; }
    [[nodiscard]] bool isTruncated() const { return m_shown != m_text; }

    void draw(QPainter& painter, QPointF topLeft) const;

private:
    [[nodiscard]] std::unique_ptr<QTextLayout> layOut(const QString& text,
                                                      const QList<QTextLayout::FormatRange>& formats) const;

    QString m_text;
    QFont m_font;
    double m_width;
    int m_maxLines;
    Qt::Alignment m_alignment;
    QString m_shown;
    std::unique_ptr<QTextLayout> m_layout;
    double m_height = 0.0;
    double m_naturalWidth = 0.0;
};

} // namespace quill
