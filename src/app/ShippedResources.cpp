/*
 * Builds the list of shipped files from the bundled font names and a fixed set of images, then
 * checks that list by asking the given resources for each entry.
 */
#include "app/ShippedResources.h"

#include "ui/menu/BundledFonts.h"

namespace quill {

QString ShippedResources::iconFile() {
    return QStringLiteral("desktop/quillorane.png");
}

QStringList ShippedResources::files() {
    QStringList list;
    for (const QString& font : bundled_fonts::names()) {
        list << QStringLiteral("fonts/") + font + QStringLiteral(".ttf");
    }
    list << QStringLiteral("images/logo-01.png") << QStringLiteral("images/diagnostic-logo-mark.png")
         << QStringLiteral("images/logo-menubar.png") << QStringLiteral("images/checkmark-circle.png")
         << QStringLiteral("images/exclamation-circle.png") << iconFile();
    return list;
}

QStringList ShippedResources::missingFiles(const AppResources& resources) {
    QStringList missing;
    for (const QString& file : files()) {
        // Splitting at the last dot keeps the folder in the name: "images/logo-01.png" is looked
        // up as "images/logo-01" with extension "png".
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        if (!resources.url(file.left(dot), file.mid(dot + 1))) {
            missing << file;
        }
    }
    return missing;
}

} // namespace quill
