/*
 * Makes the interface's fonts from pixel sizes enlarged by how far the application's font exceeds
 * a reference size. Each factory scales its size once and leaves the shared settings to sized.
 */
#include "ui/kit/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>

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
    return sized(QGuiApplication::font(), scaled(pixelSize), weight);
}

QFont monospaced(int pixelSize, QFont::Weight weight) {
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), scaled(pixelSize), weight);
}

double bodyScale() {
    // Read anew on each call, so a changed application font affects later calls but not fonts
    // already made.
    const QFont body = QGuiApplication::font();
    // Logical pixels are 1/96 inch: a font given in pixels counts as 72/96 of a point each.
    const double points = body.pointSizeF() > 0 ? body.pointSizeF() : body.pixelSize() * 72.0 / 96.0;
    // The lower bound keeps a small desktop font from shrinking the interface.
    return std::max(1.0, points / kReferenceBodyPoints);
}

QFont brand(int pixelSize, QFont::Weight weight) {
    QFont font(kBrandFamily);
    // Steers Qt to a monospaced substitute if the family is not installed.
    font.setStyleHint(QFont::Monospace);
    return sized(font, scaled(pixelSize), weight);
}

int scaled(int length) {
    return static_cast<int>(std::lround(length * bodyScale()));
}

} // namespace quill::fonts
