#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLineEdit;

namespace quill {

/// Escape in a line edit takes back the edit made since the field took the focus, and does nothing
/// more: the field shows its earlier text again and `takeBack` hears it (to store it as any edit is
/// stored). Without an edit, Escape goes on to the window. The earlier text outlives the window losing
/// and regaining the focus (a prompt in between), so a prompt cancelled does not make the edit the
/// earlier text. Lives as long as the field (its child).
class EscapeTakesBackEdit final : public QObject {
    Q_OBJECT
public:
    EscapeTakesBackEdit(QLineEdit& field, std::function<void(const QString&)> takeBack);

    /// The owner showed a value that is no edit of the user's: Escape puts that one back.
    void setBaseline(const QString& text) { m_baseline = text; }
    [[nodiscard]] const QString& baseline() const { return m_baseline; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit& m_field;
    std::function<void(const QString&)> m_takeBack;
    QString m_baseline;
    /// The focus left with the window (or to a popup), not because the user left the field.
    bool m_keepBaseline = false;
};

} // namespace quill
