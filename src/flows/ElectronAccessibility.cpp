/*
 * Recognises Electron applications by the files beside their executable and asks them to publish
 * their accessibility tree. It also builds the message that names the launch flag.
 */
#include "flows/ElectronAccessibility.h"

#include "flows/ApplicationDisplayName.h"
#include "platform/AXAttribute.h"
#include "platform/Accessibility.h"
#include "platform/AccessibilityValue.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>

namespace quill {

ElectronAccessibility::ElectronAccessibility(Accessibility& accessibility, Detector detector)
    : m_accessibility(accessibility)
    , m_detector(detector ? std::move(detector) : Detector(&ElectronAccessibility::shipsElectronResources)) {}

void ElectronAccessibility::enableIfNeeded(const RunningApplication& application) {
    // The pid is tested first, so the detector never sees an application without a process.
    if (application.pid <= 0 || !m_detector(application)) {
        return;
    }
    const auto element = m_accessibility.applicationElement(application.pid);
    // The wait for the application's answer is limited to 300 ms.
    [[maybe_unused]] const auto error =
        m_accessibility.setAttribute(element, ax::kManualAccessibility, AccessibilityValue::fromBool(true),
                                     std::chrono::milliseconds(300));
}

QString ElectronAccessibility::launchStepMessage(const std::optional<QString>& name) {
    const auto shown = ApplicationDisplayName::sanitized(name);
    // A known name is followed by a space; without one the generic wording stands in.
    return QStringLiteral("%1未开启辅助功能，未输入：请加上 %2 重新启动它")
        .arg(shown ? *shown + u' ' : QStringLiteral("当前应用"), kLaunchFlag);
}

bool ElectronAccessibility::shipsElectronResources(const RunningApplication& application) {
    const QFileInfo executable(QStringLiteral("/proc/%1/exe").arg(application.pid));
    // Empty when the link cannot be read, for instance because the process has ended.
    const QString target = executable.symLinkTarget();
    if (target.isEmpty()) {
        return false;
    }
    // For `/opt/foo/foo` the archives are looked for in `/opt/foo/resources`.
    const QDir folder = QFileInfo(target).absoluteDir();
    return QFileInfo::exists(folder.filePath(QStringLiteral("resources/electron.asar"))) ||
           QFileInfo::exists(folder.filePath(QStringLiteral("resources/app.asar")));
}

} // namespace quill
