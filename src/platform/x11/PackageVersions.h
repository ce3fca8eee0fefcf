#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace quill::x11 {

/// The version of the Debian package that owns an executable, asked of dpkg-query once per executable
/// (a worker thread can ask ahead of need). Thread-safe.
class PackageVersions {
public:
    using Version = Workspace::ApplicationVersion;

    PackageVersions();

    /// The owning package's version (`version` upstream, `build` the whole package version); nothing
    /// when no package owns `executable` or dpkg cannot tell.
    [[nodiscard]] std::optional<Version> versionOf(const QString& executable) const;
    /// Looks `executable` up on a worker thread unless it is known or on its way.
    void prefetch(const QString& executable) const;

    /// The executable of process `pid`; empty when it cannot be read.
    [[nodiscard]] static QString executableOf(qint64 pid);

private:
    [[nodiscard]] static std::optional<Version> lookUp(const QString& executable);

    struct State {
        std::mutex mutex;
        std::map<QString, std::optional<Version>> known;
        std::set<QString> pending;
    };
    std::shared_ptr<State> m_state;
};

} // namespace quill::x11
