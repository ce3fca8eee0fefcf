#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <functional>
#include <optional>

namespace quill {

class Accessibility;

/// Asks an Electron application to build its accessibility tree, which it otherwise publishes empty:
/// sets "AXManualAccessibility" on its application element and does not wait for the tree. Every
/// other application is left alone. Main thread.
class ElectronAccessibility {
public:
    /// Whether `application` runs on Electron.
    using Detector = std::function<bool(const RunningApplication& application)>;

    /// `accessibility` must outlive this object. Without a detector, `shipsElectronResources` decides.
    explicit ElectronAccessibility(Accessibility& accessibility, Detector detector = {});

    /// Requests the tree of `application` when it runs on Electron; the answer is ignored.
    void enableIfNeeded(const RunningApplication& application);

    /// The one step that turns on the accessibility of a Chromium or Electron application started without
    /// it: no switch of the session does on a running one (nor, for Chromium 151 and later, before it
    /// starts), only this flag on its command line.
    static inline const QString kLaunchFlag = QStringLiteral("--force-renderer-accessibility");
    /// What the user is told when such an application's field is refused, `name` its name if known.
    [[nodiscard]] static QString launchStepMessage(const std::optional<QString>& name);

    /// True when the folder of the process's executable holds Electron's "resources/electron.asar" or
    /// an application archive "resources/app.asar" (the layout every Electron build ships).
    [[nodiscard]] static bool shipsElectronResources(const RunningApplication& application);

private:
    Accessibility& m_accessibility;
    Detector m_detector;
};

} // namespace quill
