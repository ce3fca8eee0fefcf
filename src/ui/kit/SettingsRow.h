#pragma once

#include <QWidget>

namespace quill {

/// A settings row: the label side at the left edge, the control side at the right edge, at least
/// 36 points apart (12 of spacing on both sides of a spacer of at least 12).
class SettingsRow final : public QWidget {
    Q_OBJECT
public:
    SettingsRow(QWidget* leading, QWidget* trailing, QWidget* parent = nullptr);
};

} // namespace quill
