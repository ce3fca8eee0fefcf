#pragma once

#include "platform/Workspace.h"

#include <functional>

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

    /// True when the folder of the process's executable holds Electron's "resources/electron.asar" or
    /// an application archive "resources/app.asar" (the layout every Electron build ships).
    [[nodiscard]] static bool shipsElectronResources(const RunningApplication& application);

private:
    Accessibility& m_accessibility;
    Detector m_detector;
};

} // namespace quill
