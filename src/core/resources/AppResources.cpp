/*
 * Looks up resource files in an ordered list of candidate folders. The constructor builds the list
 * and takes the first folder that exists as the bundle; url() tries the bundle, then the whole
 * list. shared() builds the process-wide instance once, from the pinned folder if
 * pinSharedDirectory() came first, otherwise from the installation and the place of the
 * executable. Both use one slot guarded by a mutex, so a pin either takes effect or returns false.
 */
#include "core/resources/AppResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>

#ifndef QUILL_INSTALLED_DATA_DIR
#define QUILL_INSTALLED_DATA_DIR ""
#endif
#ifndef QUILL_INSTALLED_DATA_DIR_FROM_BIN
#define QUILL_INSTALLED_DATA_DIR_FROM_BIN ""
#endif

namespace quill {

AppResources::AppResources(QString installedDir, QString executableDir, bool walkParents) {
    const auto folder = QLatin1String(kFolderName);
    if (!installedDir.isEmpty()) {
        m_directories << QDir::cleanPath(installedDir);
    }
    QDir location(executableDir);
    // Walking up from /p/build/bin adds the folder under /p/build/bin, /p/build, /p and /, then
    // ends early because the root has no parent.
    const int levels = executableDir.isEmpty() ? 0 : walkParents ? 5 : 1;
    for (int i = 0; i < levels; ++i) {
        m_directories << QDir::cleanPath(location.absoluteFilePath(folder));
        if (!location.cdUp()) {
            break;
        }
    }
    for (const auto& dir : std::as_const(m_directories)) {
        if (QFileInfo(dir).isDir()) {
            m_bundle = dir;
            break;
        }
    }
}

namespace {

struct SharedSlot {
    std::mutex mutex;
    std::optional<QString> pinned;
    bool used = false;
};

SharedSlot& sharedSlot() {
    static SharedSlot slot;
    return slot;
}

/// The data folder of the installation: where the build's prefix put it, or, for an installation
/// moved to another prefix, the same place relative to the executable.
QString installedDirectory(const QString& executableDir) {
    const QString compiled = QString::fromUtf8(QUILL_INSTALLED_DATA_DIR);
    if (!compiled.isEmpty() && QFileInfo(compiled).isDir()) {
        return compiled;
    }
    const QString relative = QString::fromUtf8(QUILL_INSTALLED_DATA_DIR_FROM_BIN);
    if (!relative.isEmpty() && !executableDir.isEmpty()) {
        // With the executable in /opt/q/bin, a relative path ../share/q leads to /opt/q/share/q.
        const QString moved = QDir::cleanPath(QDir(executableDir).absoluteFilePath(relative));
        if (QFileInfo(moved).isDir()) {
            return moved;
        }
    }
    return compiled;
}

} // namespace

const AppResources& AppResources::shared() {
#ifdef QUILL_DEVELOPMENT_BUILD
    constexpr bool walk = true;
#else
    constexpr bool walk = false;
#endif
    static const AppResources resources = [] {
        auto& slot = sharedSlot();
        const std::lock_guard lock(slot.mutex);
        slot.used = true;
        if (slot.pinned) {
            // The empty executable folder makes levels 0 in the constructor, so no folder but the
            // pinned one is searched.
            return AppResources(*slot.pinned, QString(), false);
        }
        // The choice lasts for the whole process. A first call made before the application object
        // exists settles on the current folder instead of the executable's.
        const QString executableDir =
            QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
        return AppResources(installedDirectory(executableDir), executableDir, walk);
    }();
    return resources;
}

bool AppResources::pinSharedDirectory(QString directory) {
    auto& slot = sharedSlot();
    const std::lock_guard lock(slot.mutex);
    if (slot.used) {
        return false;
    }
    slot.pinned = std::move(directory);
    return true;
}

std::optional<QString> AppResources::url(const QString& name, const QString& ext) const {
    const auto file = name + QLatin1Char('.') + ext;
    if (m_bundle) {
        const QFileInfo info(QDir(*m_bundle).filePath(file));
        if (info.isFile()) {
            return info.absoluteFilePath();
        }
    }
    // A file missing from the bundle may still sit in a later candidate.
    for (const auto& dir : m_directories) {
        const QFileInfo info(QDir(dir).filePath(file));
        if (info.isFile()) {
            return info.absoluteFilePath();
        }
    }
    return std::nullopt;
}

} // namespace quill
