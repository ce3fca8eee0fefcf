#include "core/paths/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quill::paths {

namespace {

// The XDG rules: an unset, empty or relative variable means the default under $HOME.
QString base(const char* variable, const char* fallbackUnderHome) {
    const auto value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

QString app(const QString& root) {
    return root + QLatin1Char('/') + QLatin1String(kAppFolderName);
}

} // namespace

QString configHome() {
    return base("XDG_CONFIG_HOME", ".config");
}
QString stateHome() {
    return base("XDG_STATE_HOME", ".local/state");
}
QString dataHome() {
    return base("XDG_DATA_HOME", ".local/share");
}
QString cacheHome() {
    return base("XDG_CACHE_HOME", ".cache");
}

QString appConfigDir() {
    return app(configHome());
}
QString appStateDir() {
    return app(stateHome());
}
QString appDataDir() {
    return app(dataHome());
}
QString appCacheDir() {
    return app(cacheHome());
}

Result<QString, QString> ensurePrivateDir(const QString& path) {
    if (path.isEmpty()) {
        return fail(QStringLiteral("empty folder path"));
    }
    // Every folder made here is private from the start, parents included and whatever the umask: a
    // missing one is made 0700 and set to 0700 again (mkdir applies the umask).
    const QString absolute = QDir::cleanPath(QDir().absoluteFilePath(path));
    qsizetype from = 1;
    for (;;) {
        const auto slash = absolute.indexOf(QLatin1Char('/'), from);
        const auto part = QFile::encodeName(slash < 0 ? absolute : absolute.left(slash));
        if (::mkdir(part.constData(), S_IRWXU) == 0) {
            if (::chmod(part.constData(), S_IRWXU) != 0) {
                return fail(QStringLiteral("cannot make %1 private: %2")
                                .arg(QFile::decodeName(part), QString::fromLocal8Bit(std::strerror(errno))));
            }
        } else if (errno != EEXIST) {
            return fail(QStringLiteral("cannot create folder %1: %2")
                            .arg(QFile::decodeName(part), QString::fromLocal8Bit(std::strerror(errno))));
        }
        if (slash < 0) {
            break;
        }
        from = slash + 1;
    }
    const QFileInfo info(path);
    if (!info.isDir()) {
        return fail(QStringLiteral("%1 is not a folder").arg(path));
    }
    // Take access away from others, but never give the owner back a right they removed (a folder the user
    // made read-only stays so).
    struct stat status {};
    const auto native = QFile::encodeName(path);
    if (::stat(native.constData(), &status) != 0 ||
        ((status.st_mode & 077) != 0 && ::chmod(native.constData(), status.st_mode & S_IRWXU) != 0)) {
        return fail(QStringLiteral("cannot make %1 private: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    return info.absoluteFilePath();
}

} // namespace quill::paths
