#pragma once

#include <QDBusConnection>
#include <QString>
#include <QUrl>
#include <functional>

namespace quill {

/// Shows files in the desktop's file manager: the file selected through
/// org.freedesktop.FileManager1.ShowItems, or, when no file manager answers, its folder opened.
/// Main thread only.
class FileManagerReveal {
public:
    using OpenUrl = std::function<bool(const QUrl&)>;

    /// `openUrl` opens folders (the desktop's default handler in the application).
    explicit FileManagerReveal(QDBusConnection bus, OpenUrl openUrl);

    void revealFile(const QString& path) const;
    void openFolder(const QString& path) const;

private:
    QDBusConnection m_bus;
    OpenUrl m_openUrl;
};

} // namespace quill
