/*
 * Loads a flat key-to-title table once and answers each lookup from it, or from the caller's
 * fallback.
 */
#include "ui/menu/AppMenuCopy.h"

#include "core/resources/AppResources.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace quill {

AppMenuCopy::AppMenuCopy(const std::optional<QString>& tablePath) {
    if (!tablePath) {
        return;
    }
    QFile file(*tablePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // At most 256 KiB are read; a longer file is cut, fails to parse and leaves the table empty.
    const auto document = QJsonDocument::fromJson(file.read(256 * 1024));
    const auto object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // A value that is not a string is skipped, so its key gets the fallback.
        if (it.value().isString()) {
            m_table.insert(it.key(), it.value().toString());
        }
    }
}

const AppMenuCopy& AppMenuCopy::shared() {
    static const AppMenuCopy copy(
        AppResources::shared().url(QStringLiteral("AppMenu"), QStringLiteral("json")));
    return copy;
}

QString AppMenuCopy::title(const char* key, const char* fallback) const {
    return m_table.value(QLatin1String(key), QString::fromUtf8(fallback));
}

} // namespace quill
