#pragma once

#include <QWidget>

namespace quill {

/// A half-point separator across the available width, short of both edges by `inset`.
class Hairline final : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(double inset = 0.0, QWidget* parent = nullptr);

    /// The drawn line inside a widget `width` wide.
    [[nodiscard]] static QRectF lineRect(double width, double inset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_inset;
};

} // namespace quill
