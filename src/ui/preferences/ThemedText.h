#pragma once

#include "settings/DynamicColor.h"

#include <QFont>
#include <QString>
#include <QWidget>

namespace quill {

/// A plain text in a light/dark colour resolved when painted, on one line or wrapped to its width.
class ThemedText final : public QWidget {
    Q_OBJECT
public:
    ThemedText(QString text, QFont font, DynamicColor colour, double opacity = 1.0, bool wraps = false,
               QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const { return m_text; }
    void setText(const QString& text);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return m_wraps; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] int flags() const;

    QString m_text;
    DynamicColor m_colour;
    double m_opacity;
    bool m_wraps;
};

} // namespace quill
