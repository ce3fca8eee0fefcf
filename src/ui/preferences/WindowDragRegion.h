#pragma once

#include <QWidget>

namespace quill {

/// The transparent top band of a window without a title bar: pressing in it moves the window, also
/// while the window is not active.
class WindowDragRegion final : public QWidget {
    Q_OBJECT
public:
    explicit WindowDragRegion(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace quill
