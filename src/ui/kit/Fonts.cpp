#include "ui/kit/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace quill::fonts {

namespace {

QFont sized(QFont font, int pixelSize, QFont::Weight weight) {
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

QFont system(int pixelSize, QFont::Weight weight) {
    return sized(QGuiApplication::font(), pixelSize, weight);
}

QFont monospaced(int pixelSize, QFont::Weight weight) {
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), pixelSize, weight);
}

QFont brand(int pixelSize, QFont::Weight weight) {
    QFont font(kBrandFamily);
    font.setStyleHint(QFont::Monospace);
    return sized(font, pixelSize, weight);
}

} // namespace quill::fonts
