#include "platform/x11/PackageVersions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>
#include <chrono>

namespace quill::x11 {

namespace {

// A query reads every package's file list: seconds on a busy machine. Only a hung one is cut off; a
// caller waits far less.
constexpr int kDpkgTimeoutMs = 30000;
constexpr auto kCallerWait = std::chrono::seconds(3);
// How soon a running query sees that the application quits.
constexpr int kStopCheckMs = 50;

struct QueryResult {
    std::optional<QString> output; ///< when dpkg-query answered yes
    bool definite = false;         ///< it answered (yes or no), rather than failing or being cut off
};

// Arguments as a list, never a shell line: the path comes from another process. A query still running
// when the look-ups stop is ended, so that a quit never waits for it.
[[nodiscard]] QueryResult dpkgQuery(const QStringList& arguments, const std::atomic<bool>& stopped) {
    if (stopped) {
        return {};
    }
    QProcess process;
    process.start(QStringLiteral("dpkg-query"), arguments);
    const QDeadlineTimer deadline(kDpkgTimeoutMs);
    while (!process.waitForFinished(kStopCheckMs)) {
        if (process.state() == QProcess::NotRunning) {
            return {}; // it could not be started
        }
        if (stopped || deadline.hasExpired()) {
            process.kill();
            process.waitForFinished(kDpkgTimeoutMs);
            return {};
        }
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    // 1: no package matches; anything else is dpkg's own trouble.
    if (process.exitCode() != 0) {
        return {std::nullopt, process.exitCode() == 1};
    }
    return {QString::fromUtf8(process.readAllStandardOutput()), true};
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
    : m_state(std::make_shared<State>()) {
    // Look-ups run on the shared pool, which the application waits for as it ends.
    if (auto* application = QCoreApplication::instance()) {
        m_quitConnection = QObject::connect(application, &QCoreApplication::aboutToQuit,
                                            [state = m_state] { state->stopped = true; });
    }
}

PackageVersions::~PackageVersions() {
    QObject::disconnect(m_quitConnection);
    stop();
}

void PackageVersions::stop() {
    m_state->stopped = true;
}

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

PackageVersions::Answer PackageVersions::lookUp(const QString& executable, const std::atomic<bool>& stopped) {
    // dpkg-query reads its argument as a pattern: a path with pattern characters could name others.
    static const QRegularExpression pattern(QStringLiteral("[*?\\[\\]\\\\]"));
    if (executable.contains(pattern)) {
        return {std::nullopt, true};
    }
    QStringList candidates{executable};
    // With /bin merged into /usr/bin the package database may list either path.
    if (executable.startsWith(QLatin1String("/usr/"))) {
        candidates.append(executable.mid(4));
    }
    bool definite = true;
    for (const QString& path : candidates) {
        const auto owners = dpkgQuery({QStringLiteral("-S"), QStringLiteral("--"), path}, stopped);
        definite = definite && owners.definite;
        const QString package = owners.output ? owningPackage(*owners.output) : QString();
        if (package.isEmpty()) {
            continue;
        }
        const auto version = dpkgQuery(
            {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), QStringLiteral("--"), package}, stopped);
        definite = definite && version.definite;
        if (version.output && !version.output->trimmed().isEmpty()) {
            return {versionOfPackage(version.output->trimmed()), true};
        }
    }
    return {std::nullopt, definite};
}

std::optional<PackageVersions::Version> PackageVersions::versionOf(const QString& executable) const {
    if (executable.isEmpty()) {
        return std::nullopt;
    }
    prefetch(executable);
    std::unique_lock lock(m_state->mutex);
    m_state->answered.wait_for(lock, kCallerWait, [&] { return !m_state->pending.contains(executable); });
    const auto found = m_state->known.find(executable);
    return found != m_state->known.end() ? found->second : std::nullopt;
}

void PackageVersions::prefetch(const QString& executable) const {
    if (executable.isEmpty()) {
        return;
    }
    {
        const std::lock_guard lock(m_state->mutex);
        if (m_state->stopped || m_state->known.contains(executable) ||
            !m_state->pending.insert(executable).second) {
            return;
        }
    }
    QThreadPool::globalInstance()->start([state = m_state, executable] {
        auto answer = lookUp(executable, state->stopped);
        {
            const std::lock_guard lock(state->mutex);
            if (answer.definite) {
                state->known.insert_or_assign(executable, std::move(answer.version));
            }
            state->pending.erase(executable);
        }
        state->answered.notify_all();
    });
}

} // namespace quill::x11
