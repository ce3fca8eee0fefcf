#pragma once

#include <QWidget>

namespace quill {

/// The window's surface: a rounded rectangle of the window background colour; the window around it is
/// transparent, so this shape is the visible window.
class PreferencesRootView final : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesRootView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quill
