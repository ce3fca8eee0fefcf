/*
 * Looks up the three table files named by the full-pinyin decoder; an empty answer means that each
 * was found, readable and not empty.
 */
#include "app/PinyinTableCheck.h"

#include "core/resources/AppResources.h"
#include "pinyin/FullPinyinDecoder.h"

#include <QFileInfo>

namespace quill {

QStringList PinyinTableCheck::missingFiles() {
    using Decoder = FullPinyinDecoder;
    const std::pair<const char*, const char*> files[] = {
        {Decoder::kCharResource, Decoder::kCharExtension},
        {Decoder::kWordResource, Decoder::kWordExtension},
        {Decoder::kOverrideResource, Decoder::kWordExtension},
    };
    QStringList missing;
    for (const auto& [name, extension] : files) {
        const QString resource = QStringLiteral("pinyin/") + QString::fromLatin1(name);
        const auto path = AppResources::shared().url(resource, QString::fromLatin1(extension));
        // The order matters: the path may be dereferenced only once it is known to be set. A file
        // of zero bytes is listed too, even though it exists.
        if (!path || !QFileInfo(*path).isReadable() || QFileInfo(*path).size() == 0) {
            missing << resource + QLatin1Char('.') + QString::fromLatin1(extension);
        }
    }
    return missing;
}

} // namespace quill
