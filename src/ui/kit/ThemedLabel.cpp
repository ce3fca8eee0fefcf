#include "ui/kit/ThemedLabel.h"

#include "settings/AppearanceCenter.h"
#include "ui/kit/Theme.h"

namespace quill {

ThemedLabel::ThemedLabel(const QString& text, QFont font, DynamicColor colour, QWidget* parent)
    : QLabel(parent)
    , m_colour(colour) {
    // Texts from a model, a server or the user are never read as markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setFont(font);
    applyColour();
    connect(&AppearanceCenter::shared(), &AppearanceCenter::effectiveSchemeChanged, this,
            &ThemedLabel::applyColour);
}

void ThemedLabel::setColour(DynamicColor colour) {
    m_colour = colour;
    applyColour();
}

void ThemedLabel::applyColour() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, theme::resolve(m_colour));
    palette.setColor(QPalette::Text, theme::resolve(m_colour));
    setPalette(palette);
}

} // namespace quill
