/*
 * Keeps a line edit to a single line of text and passes user edits on through one signal. Typing
 * and pasting arrive as textEdited, go through the line-break filter and leave as textCleaned.
 * Text set by the program enters through setBoundText, which does not emit that signal but moves
 * the text Escape returns to. Colours are resolved again when the effective scheme changes.
 */
#include "ui/apieditor/CustomAPISingleLineField.h"

#include "settings/AppearanceCenter.h"
#include "ui/apieditor/CustomAPIEditorMetrics.h"
#include "ui/kit/EscapeTakesBackEdit.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"

#include <QKeyEvent>
#include <algorithm>

namespace quill {

namespace m = custom_api_metrics;

namespace {

// The range takes in line feed, vertical tab, form feed and carriage return; the others are
// Unicode's next line, line separator and paragraph separator.
bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

CustomAPISingleLineField::CustomAPISingleLineField(bool secure, bool systemFont, QWidget* parent)
    : QLineEdit(parent)
    // The draft took each keystroke: the text taken back goes to it the same way.
    , m_escape(
          new EscapeTakesBackEdit(*this, [this](const QString& earlier) { Q_EMIT textCleaned(earlier); })) {
    setFrame(false);
    setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    setFont(systemFont ? fonts::system(m::kKeyFieldFontSize) : fonts::brand(m::kFieldFontSize));
    setFixedHeight(fonts::scaled(m::kFieldHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    applyColours();
    connect(&AppearanceCenter::shared(), &AppearanceCenter::effectiveSchemeChanged, this,
            &CustomAPISingleLineField::applyColours);
    // textEdited fires for user edits only, unlike textChanged, so the setText calls in onEdited
    // and setBoundText do not lead back here.
    connect(this, &QLineEdit::textEdited, this, &CustomAPISingleLineField::onEdited);
}

void CustomAPISingleLineField::applyColours() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, theme::resolve(system_colors::kPrimaryLabel));
    palette.setColor(QPalette::PlaceholderText, theme::resolve(system_colors::kTertiaryLabel));
    setPalette(palette);
}

std::pair<QString, int> CustomAPISingleLineField::cleaned(const QString& raw, int caret) {
    QString out;
    out.reserve(raw.size());
    int newCaret = 0;
    const int limit = std::clamp(caret, 0, static_cast<int>(raw.size()));
    for (int i = 0; i < raw.size(); ++i) {
        if (isLineBreak(raw.at(i))) {
            continue;
        }
        // Only kept characters before the raw caret move the new one: "ab\ncd" with the caret at 4
        // gives "abcd" with the caret at 3.
        if (i < limit) {
            ++newCaret;
        }
        out.append(raw.at(i));
    }
    return {out, newCaret};
}

void CustomAPISingleLineField::setBoundText(const QString& text) {
    // When an edit comes back unchanged from its listener, the baseline stays too, so Escape can
    // still undo the whole edit.
    if (this->text() != text) {
        setText(text);
        m_escape->setBaseline(text);
    }
}

void CustomAPISingleLineField::onEdited(const QString& raw) {
    // The caret must be read before setText, which moves it to the end.
    const auto [text, caret] = cleaned(raw, cursorPosition());
    if (text != raw) {
        setText(text);
        setCursorPosition(caret);
    }
    Q_EMIT textCleaned(text);
}

void CustomAPISingleLineField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (m_onFocus) {
        m_onFocus(true);
    }
}

void CustomAPISingleLineField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (m_onFocus) {
        m_onFocus(false);
    }
}

void CustomAPISingleLineField::keyPressEvent(QKeyEvent* event) {
    // The base handler is skipped, so returnPressed is not emitted; losing the focus reaches the
    // callback through focusOutEvent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Return commits and ends editing; the text itself is not changed.
        clearFocus();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace quill
