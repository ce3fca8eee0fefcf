#include "ui/dashboard/QuilloraneAssets.h"

#include "core/resources/AppResources.h"

namespace quill {

namespace {

std::optional<QImage> load(const QString& name) {
    const auto path = AppResources::shared().url(name, QStringLiteral("png"));
    if (!path) {
        return std::nullopt;
    }
    QImage image(*path);
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

} // namespace

const std::optional<QImage>& QuilloraneAssets::logoImage() {
    static const std::optional<QImage> image = load(QStringLiteral("images/logo-01"));
    return image;
}

const std::optional<QImage>& QuilloraneAssets::diagnosticMark() {
    static const std::optional<QImage> image = load(QStringLiteral("images/diagnostic-logo-mark"));
    return image;
}

} // namespace quill
