#pragma once

#include <QLineEdit>
#include <functional>

namespace quill {

class EscapeTakesBackEdit;

/// A borderless one-line field for the base URL, the model and the API key: line breaks typed or
/// pasted are removed (the caret keeps its place in the cleaned text), Return ends editing, Escape
/// during an edit takes it back (and only that), and the focus callback hears when editing begins and
/// ends. `textCleaned` carries every user edit, a taken-back one too.
class CustomAPISingleLineField final : public QLineEdit {
    Q_OBJECT
public:
    /// `systemFont`: the interface font at 12 instead of the monospaced one at 13.
    CustomAPISingleLineField(bool secure, bool systemFont, QWidget* parent = nullptr);

    void setOnFocus(std::function<void(bool)> onFocus) { m_onFocus = std::move(onFocus); }
    /// Shows `text` unless it is already shown (so the caret stays while the user types). A text shown
    /// here is the one Escape puts back.
    void setBoundText(const QString& text);

    /// The cleaned text and the caret within it, for a raw text and a caret within the raw text.
    [[nodiscard]] static std::pair<QString, int> cleaned(const QString& raw, int caret);

Q_SIGNALS:
    void textCleaned(const QString& text);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onEdited(const QString& raw);
    void applyColours();

    std::function<void(bool)> m_onFocus;
    EscapeTakesBackEdit* m_escape; // child of this field
};

} // namespace quill
