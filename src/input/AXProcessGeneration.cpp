/*
 * Builds the identity of the frontmost application from its process identifier, bundle identifier
 * and launch time, leaving out this program itself.
 */
#include "input/AXProcessGeneration.h"

#include "platform/Workspace.h"

#include <QDateTime>

namespace quill {

std::optional<AXProcessGeneration> AXProcessGeneration::current(const Workspace& workspace,
                                                                qint64 ownProcessID) {
    const auto front = workspace.frontmostApplication();
    if (!front || front->pid <= 0 || front->pid == ownProcessID) {
        return std::nullopt;
    }
    // 1 January 2001 UTC in milliseconds since 1970; asked per typed key, so no date arithmetic.
    constexpr qint64 kReferenceMSecs = 978'307'200'000;
    // A launch at 00:01:00 UTC on 1 January 2001 gives 60.0. The launch time tells apart two runs
    // that were given the same process identifier.
    const double launch =
        front->launchDate.isValid()
            ? static_cast<double>(front->launchDate.toMSecsSinceEpoch() - kReferenceMSecs) / 1000.0
            : 0.0;
    return AXProcessGeneration{
        static_cast<std::int32_t>(front->pid),
        front->bundleIdentifier.isEmpty() ? std::nullopt : std::optional(front->bundleIdentifier), launch};
}

} // namespace quill
