#include "ui/menu/BundledFonts.h"

#include "diagnostics/Logger.h"
#include "ui/kit/Fonts.h"

#include <QFont>
#include <QFontDatabase>

namespace quill::bundled_fonts {

const QStringList& names() {
    static const QStringList list{QStringLiteral("IoskeleyMonoNerdFont-Regular"),
                                  QStringLiteral("IoskeleyMonoNerdFont-Bold")};
    return list;
}

int registerAll(const AppResources& resources, Logger& logger) {
    int registered = 0;
    for (const QString& name : names()) {
        const auto path = resources.url(QStringLiteral("fonts/") + name, QStringLiteral("ttf"));
        if (!path) {
            logger.write(LogLevel::Warn,
                         QStringLiteral("font not found in bundle: ") + name + QStringLiteral(".ttf"));
            continue;
        }
        const int id = QFontDatabase::addApplicationFont(*path);
        if (id < 0) {
            logger.write(LogLevel::Warn, QStringLiteral("font registration failed for ") + name +
                                             QStringLiteral(": the file is not a usable font"));
            continue;
        }
        ++registered;
        // The files may carry their own family name; views ask for the application's.
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            if (family != fonts::kBrandFamily && !QFont::substitutes(fonts::kBrandFamily).contains(family)) {
                QFont::insertSubstitution(fonts::kBrandFamily, family);
            }
        }
    }
    return registered;
}

} // namespace quill::bundled_fonts
