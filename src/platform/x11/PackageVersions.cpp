#include "platform/x11/PackageVersions.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>

namespace quill::x11 {

namespace {

constexpr int kDpkgTimeoutMs = 3000;

// Arguments as a list, never a shell line: the path comes from another process.
[[nodiscard]] std::optional<QString> dpkgQuery(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("dpkg-query"), arguments);
    if (!process.waitForFinished(kDpkgTimeoutMs)) {
        process.kill();
        process.waitForFinished(kDpkgTimeoutMs);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// "coreutils: /usr/bin/sleep", "libfoo:amd64, libfoo:i386: /path"; diversions are noted on lines of
// their own.
[[nodiscard]] QString owningPackage(const QString& output) {
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("diversion by"))) {
            continue;
        }
        const auto separator = line.indexOf(QLatin1String(": "));
        if (separator > 0) {
            return line.left(separator).section(QLatin1String(", "), 0, 0).trimmed();
        }
    }
    return {};
}

// "2:1.2.3-4+deb12u1" is version 1.2.3 of build 2:1.2.3-4+deb12u1.
[[nodiscard]] PackageVersions::Version versionOfPackage(const QString& packageVersion) {
    QString upstream = packageVersion;
    if (const auto epoch = upstream.indexOf(QLatin1Char(':')); epoch >= 0) {
        upstream = upstream.mid(epoch + 1);
    }
    if (const auto revision = upstream.lastIndexOf(QLatin1Char('-')); revision > 0) {
        upstream = upstream.left(revision);
    }
    return {upstream, packageVersion};
}

} // namespace

PackageVersions::PackageVersions()
    : m_state(std::make_shared<State>()) {}

QString PackageVersions::executableOf(qint64 pid) {
    if (pid <= 0) {
        return {};
    }
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // A replaced executable (an upgrade while it runs) still names its path.
    static const QRegularExpression deleted(QStringLiteral(" \\(deleted\\)$"));
    target.remove(deleted);
    return target;
}

std::optional<PackageVersions::Version> PackageVersions::lookUp(const QString& executable) {
    // dpkg-query reads its argument as a pattern: a path with pattern characters could name others.
    static const QRegularExpression pattern(QStringLiteral("[*?\\[\\]\\\\]"));
    if (executable.contains(pattern)) {
        return std::nullopt;
    }
    QStringList candidates{executable};
    // With /bin merged into /usr/bin the package database may list either path.
    if (executable.startsWith(QLatin1String("/usr/"))) {
        candidates.append(executable.mid(4));
    }
    for (const QString& path : candidates) {
        const auto owners = dpkgQuery({QStringLiteral("-S"), QStringLiteral("--"), path});
        const QString package = owners ? owningPackage(*owners) : QString();
        if (package.isEmpty()) {
            continue;
        }
        const auto version =
            dpkgQuery({QStringLiteral("-W"), QStringLiteral("-f=${Version}"), QStringLiteral("--"), package});
        if (version && !version->trimmed().isEmpty()) {
            return versionOfPackage(version->trimmed());
        }
    }
    return std::nullopt;
}

std::optional<PackageVersions::Version> PackageVersions::versionOf(const QString& executable) const {
    if (executable.isEmpty()) {
        return std::nullopt;
    }
    {
        const std::lock_guard lock(m_state->mutex);
        if (const auto found = m_state->known.find(executable); found != m_state->known.end()) {
            return found->second;
        }
    }
    auto version = lookUp(executable);
    const std::lock_guard lock(m_state->mutex);
    m_state->known.insert_or_assign(executable, version);
    return version;
}

void PackageVersions::prefetch(const QString& executable) const {
    if (executable.isEmpty()) {
        return;
    }
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->known.contains(executable) || !m_state->pending.insert(executable).second) {
            return;
        }
    }
    QThreadPool::globalInstance()->start([state = m_state, executable] {
        auto version = lookUp(executable);
        const std::lock_guard lock(state->mutex);
        state->known.insert_or_assign(executable, std::move(version));
        state->pending.erase(executable);
    });
}

} // namespace quill::x11
