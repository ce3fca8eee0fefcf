/*
 * Watches a line edit's focus and keys to restore the text from before the edit. Gaining focus
 * records the baseline, unless the focus had last left with the window or to a popup. Escape on a
 * changed text puts the baseline back, tells the owner and consumes the key.
 */
#include "ui/kit/EscapeTakesBackEdit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace quill {

EscapeTakesBackEdit::EscapeTakesBackEdit(QLineEdit& field, std::function<void(const QString&)> takeBack)
    : QObject(&field)
    , m_field(field)
    , m_takeBack(std::move(takeBack))
    , m_baseline(field.text()) {
    field.installEventFilter(this);
}

bool EscapeTakesBackEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_field) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        if (!m_keepBaseline) {
            m_baseline = m_field.text();
        }
        // The flag covers a single return, so the next ordinary entry records a new baseline.
        m_keepBaseline = false;
        break;
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        m_keepBaseline = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
        break;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
            m_field.text() != m_baseline) {
            {
                // Keeps listeners to the field's signals from taking the restored text for a new
                // edit; the owner hears of it through m_takeBack.
                const QSignalBlocker blocker(&m_field);
                m_field.setText(m_baseline);
            }
            if (m_takeBack) {
                const QString earlier = m_baseline; // the owner may set a new one while it stores this
                m_takeBack(earlier);
            }
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quill
