#include "input/AXProcessGeneration.h"

#include "platform/Workspace.h"

#include <QDateTime>
#include <QTimeZone>

namespace quill {

std::optional<AXProcessGeneration> AXProcessGeneration::current(const Workspace& workspace,
                                                                qint64 ownProcessID) {
    const auto front = workspace.frontmostApplication();
    if (!front || front->pid <= 0 || front->pid == ownProcessID) {
        return std::nullopt;
    }
    static const QDateTime referenceDate(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    const double launch = front->launchDate.isValid()
                              ? static_cast<double>(referenceDate.msecsTo(front->launchDate)) / 1000.0
                              : 0.0;
    return AXProcessGeneration{
        static_cast<std::int32_t>(front->pid),
        front->bundleIdentifier.isEmpty() ? std::nullopt : std::optional(front->bundleIdentifier), launch};
}

} // namespace quill
