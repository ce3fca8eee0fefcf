#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLineEdit;

namespace quill {

class EscapeTakesBackEdit;
class ThemedText;

/// One custom inline-feedback text: its label, a plain single-line field and a "n/10" counter. Every
/// edit is handed to `commit`, which answers the cleaned text; the field shows that text when it
/// differs from what was typed. Escape during an edit puts back, and commits, the text the field had
/// when it took the focus, and does nothing more; without an edit it goes on to the window.
class InlineFeedbackField final : public QWidget {
    Q_OBJECT
public:
    InlineFeedbackField(const QString& label, const QString& placeholder,
                        std::function<QString(const QString&)> commit, QWidget* parent = nullptr);

    /// Shows a stored value without committing it.
    void setText(const QString& text);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QString counterText() const;
    [[nodiscard]] QLineEdit* lineEdit() const { return m_edit; }

private:
    void edited(const QString& typed);
    void updateCounter();

    QLineEdit* m_edit;
    ThemedText* m_counter;
    std::function<QString(const QString&)> m_commit;
    EscapeTakesBackEdit* m_escape; // child of m_edit
};

} // namespace quill
