/*
 * Gathers a few facts about the application and machine and prints them as short labelled lines.
 * collect() asks Qt, the os-release files, uname and sysconf, and replaces what it cannot learn by
 * "?", zero or an absent value instead of failing. text() then formats the stored values without
 * querying the system again.
 */
#include "diagnostics/SystemSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QStorageInfo>
#include <QStringList>
#include <cmath>
#include <sys/utsname.h>
#include <unistd.h>

namespace quill {

namespace {

// Binary gigabytes, although the output says "GB": 8589934592 bytes print as "8.0".
constexpr double kGigabyte = 1024.0 * 1024.0 * 1024.0;

QString orUnknown(const QString& value) {
    return value.isEmpty() ? QStringLiteral("?") : value;
}

// The first file that yields a name wins; one that opens but has no usable PRETTY_NAME still lets
// the second be tried.
QString readOperatingSystem() {
    for (const auto* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            if (auto name = SystemSummary::prettyNameFromOsRelease(file.readAll()); !name.isEmpty()) {
                return name;
            }
        }
    }
    return QStringLiteral("?");
}

QString machine() {
    struct utsname name {};
    if (::uname(&name) != 0) {
        return QStringLiteral("?");
    }
    return QString::fromLocal8Bit(name.machine);
}

// sysconf returns -1 when it cannot tell, so both values are checked before multiplying. 4194304
// pages of 4096 bytes give 17179869184, printed as 16.0; a failure gives 0.
qint64 physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? qint64{pages} * pageSize : 0;
}

QString gigabytes(double bytes) {
    return QString::asprintf("%.1f", bytes / kGigabyte);
}

} // namespace

SystemSummary SystemSummary::collect(double uptimeSeconds, const QString& appBuild) {
    SystemSummary summary;
    summary.appVersion = orUnknown(QCoreApplication::applicationVersion());
    summary.appBuild = orUnknown(appBuild);
    summary.applicationId = orUnknown(QGuiApplication::desktopFileName());
    summary.operatingSystem = readOperatingSystem();
    summary.architecture = machine();
    summary.physicalMemoryBytes = physicalMemory();
    summary.uptimeSeconds = uptimeSeconds;
    const QStorageInfo home(QDir::homePath());
    // A full disk reports 0 and is still shown; only a negative or unreadable figure leaves the
    // value absent.
    if (home.isValid() && home.isReady() && home.bytesAvailable() >= 0) {
        summary.homeVolumeFreeBytes = home.bytesAvailable();
    }
    return summary;
}

QString SystemSummary::prettyNameFromOsRelease(const QByteArray& contents) {
    for (const auto& rawLine : contents.split('\n')) {
        const auto line = QString::fromUtf8(rawLine).trimmed();
        if (!line.startsWith(QLatin1String("PRETTY_NAME="))) {
            continue;
        }
        // 12 is the length of "PRETTY_NAME=".
        auto value = line.mid(12);
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
        }
        QString unescaped;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == u'\\' && i + 1 < value.size()) {
                ++i;
            }
            unescaped.append(value[i]);
        }
        return unescaped;
    }
    return {};
}

QString SystemSummary::text() const {
    QStringList lines{
        QStringLiteral("App: Quillorane %1 (%2)").arg(appVersion, appBuild),
        QStringLiteral("BundleID: %1").arg(applicationId),
        QStringLiteral("OS: %1").arg(operatingSystem),
        QStringLiteral("Architecture: %1").arg(architecture),
        QStringLiteral("Memory: %1 GB").arg(gigabytes(static_cast<double>(physicalMemoryBytes))),
        QStringLiteral("Uptime: %1s").arg(static_cast<qint64>(std::floor(uptimeSeconds))),
    };
    if (homeVolumeFreeBytes) {
        lines << QStringLiteral("Disk free: %1 GB").arg(gigabytes(static_cast<double>(*homeVolumeFreeBytes)));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace quill
