#pragma once

#include "core/async/Clock.h"
#include "ui/kit/ClockAnimation.h"

#include <QHBoxLayout>
#include <QString>
#include <QWidget>

namespace quill {

/// One row of the custom-API form: the title in an 80-point column and the content beside it, on a
/// faint rounded tint while the row's field is being edited.
class CustomAPIFormRow final : public QWidget {
    Q_OBJECT
public:
    CustomAPIFormRow(const QString& title, Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] QHBoxLayout& content() { return *m_content; }
    /// Tints the row (animated unless motion is reduced).
    void setFocused(bool focused);
    [[nodiscard]] bool isFocused() const { return m_focused; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QHBoxLayout* m_content; // owned by the row's layout
    bool m_focused = false;
    ClockAnimation m_tint;
};

} // namespace quill
