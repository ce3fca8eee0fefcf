#pragma once

#include "platform/Workspace.h"

#include <QMetaObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace quill::x11 {

/// The version of the Debian package that owns an executable, asked of dpkg-query on a worker thread
/// once per executable (ahead of need, or when first wanted). Thread-safe.
class PackageVersions {
public:
    using Version = Workspace::ApplicationVersion;

    /// Stops its look-ups when the application quits.
    PackageVersions();
    /// Stops the look-ups: a running dpkg-query is ended, none is started.
    ~PackageVersions();
    PackageVersions(const PackageVersions&) = delete;
    PackageVersions& operator=(const PackageVersions&) = delete;

    /// The owning package's version (`version` upstream, `build` the whole package version); nothing
    /// when no package owns `executable`, or dpkg cannot tell, or has not told within a short wait (a
    /// busy machine: the look-up goes on and a later call has its answer).
    [[nodiscard]] std::optional<Version> versionOf(const QString& executable) const;
    /// Looks `executable` up on a worker thread unless it is known or on its way.
    void prefetch(const QString& executable) const;

    /// Ends the running look-ups (their dpkg-query is killed) and starts no more; answers stay as known.
    void stop();

    /// The executable of process `pid`; empty when it cannot be read.
    [[nodiscard]] static QString executableOf(qint64 pid);

private:
    /// What dpkg said: the package's version, no package, or nothing it could tell (a failed or cut-off
    /// query), which is not kept.
    struct Answer {
        std::optional<Version> version;
        bool definite = false;
    };
    [[nodiscard]] static Answer lookUp(const QString& executable, const std::atomic<bool>& stopped);

    struct State {
        std::mutex mutex;
        std::condition_variable answered;
        std::map<QString, std::optional<Version>> known;
        std::set<QString> pending;
        std::atomic<bool> stopped = false;
    };
    std::shared_ptr<State> m_state;
    QMetaObject::Connection m_quitConnection;
};

} // namespace quill::x11
