#pragma once

#include <QString>
#include <QUrl>

namespace quill {

/// Opens URLs in the default browser, reveals files and opens the desktop's settings.
class Opener {
public:
    virtual ~Opener() = default;
    [[nodiscard]] virtual bool openUrl(const QUrl& url) = 0;
    [[nodiscard]] virtual bool revealFile(const QString& path) = 0;
    [[nodiscard]] virtual bool openAccessibilitySettings() = 0;
};

} // namespace quill
