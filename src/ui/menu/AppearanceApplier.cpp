#include "ui/menu/AppearanceApplier.h"

#include "settings/AppearanceCenter.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QWidget>

namespace quill {

AppearanceApplier::AppearanceApplier(QObject* parent)
    : QObject(parent) {
    connect(&AppearanceCenter::shared(), &AppearanceCenter::effectiveSchemeChanged, this,
            &AppearanceApplier::refresh);
}

void AppearanceApplier::apply(AppearanceMode mode) {
    AppearanceCenter::shared().setMode(mode);
    refresh();
}

QPalette AppearanceApplier::paletteFor(ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = system_colors::kWindowBackground.resolve(scheme);
    const QColor text = dark ? QColor(235, 235, 235) : QColor(29, 29, 31);
    const QColor base = dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
    const QColor button = dark ? QColor(70, 70, 70) : QColor(246, 246, 246);
    const QColor highlight = dark ? QColor(58, 117, 196) : QColor(0, 99, 225);
    QPalette palette(button, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, dark ? QColor(40, 40, 40) : QColor(244, 245, 245));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, system_colors::kTertiaryLabel.resolve(scheme));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    return palette;
}

void AppearanceApplier::propagateAppearanceChange(QWidget* widget) {
    if (!widget) {
        return;
    }
    widget->update();
    for (QObject* child : widget->children()) {
        if (auto* childWidget = qobject_cast<QWidget*>(child)) {
            propagateAppearanceChange(childWidget);
        }
    }
}

void AppearanceApplier::refresh() {
    QApplication::setPalette(paletteFor(AppearanceCenter::shared().effectiveScheme()));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        propagateAppearanceChange(window);
    }
}

} // namespace quill
