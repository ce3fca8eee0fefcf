#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace quill {

/// Ends text editing when the user clicks empty space: while the watched widget is shown, a left click
/// anywhere in its window that does not land on a text field or text view takes the focus away from the
/// field being edited. Clicks in other windows are left alone, and no click is consumed. The
/// application-wide watch is there only while the widget is shown: it would see every event of the
/// main thread, the key listener's included.
class CustomAPIOutsideClickFocusReset final : public QObject {
    Q_OBJECT
public:
    /// Watches `page`'s window for as long as `page` lives.
    explicit CustomAPIOutsideClickFocusReset(QWidget& page);

    /// What a click on `target` in `window` does: true when it ended editing.
    static bool resetFocus(QWidget* window, QWidget* target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_page;
};

} // namespace quill
