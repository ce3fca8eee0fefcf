#pragma once

#include "core/resources/AppResources.h"

#include <QStringList>

namespace quill {

/// The files besides the pinyin tables (checked on their own) that the application ships and loads by
/// name: fonts, images and the window icon.
class ShippedResources {
public:
    /// "<folder>/<name>.<ext>" of each, in no particular order.
    [[nodiscard]] static QStringList files();
    /// Those of `files()` that `resources` cannot find.
    [[nodiscard]] static QStringList missingFiles(const AppResources& resources);
    /// The window icon every window shows: "desktop/quillorane.png".
    [[nodiscard]] static QString iconFile();
};

} // namespace quill
