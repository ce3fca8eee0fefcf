#pragma once

#include <QHashFunctions>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace quill {

class Workspace;

/// One running instance of an application: a process identifier reused after a relaunch is another
/// generation.
struct AXProcessGeneration {
    std::int32_t processID = 0;
    std::optional<QString> bundleID;
    /// Launch time in seconds since 1 January 2001 UTC; 0 when the application reports none.
    double launchTimestamp = 0;

    /// The frontmost application's generation; nothing without one, for a process identifier below 1,
    /// or when it is this program (`ownProcessID`).
    [[nodiscard]] static std::optional<AXProcessGeneration> current(const Workspace& workspace,
                                                                    qint64 ownProcessID);

    friend bool operator==(const AXProcessGeneration&, const AXProcessGeneration&) = default;
};

} // namespace quill

template <> struct std::hash<quill::AXProcessGeneration> {
    std::size_t operator()(const quill::AXProcessGeneration& g) const noexcept {
        std::size_t seed = std::hash<std::int32_t>{}(g.processID);
        seed ^= (g.bundleID ? qHash(*g.bundleID) : 0) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
        seed ^= std::hash<double>{}(g.launchTimestamp) + 0x9e3779b9 + (seed << 6) + (seed >> 2);
        return seed;
    }
};
