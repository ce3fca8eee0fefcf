#pragma once

#include "core/async/VirtualClock.h"
#include "input/AccessibilityReader.h"
#include "platform/sim/SimDesktop.h"
#include "support/CapturingLogger.h"

namespace quill::test {

/// The simulated desktop with an editor in front, a logger and an accessibility reader over them.
struct SimWorld {
    SimWorld() {
        logs.logger().setDebugEnabled(true);
        editor = desktop.launch(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
        desktop.activate(editor.pid);
    }

    [[nodiscard]] sim::SimAccessibility& ax() { return desktop.accessibility(); }
    [[nodiscard]] sim::SimFocusedField& field() { return desktop.focusedField(); }
    [[nodiscard]] AccessibilityElement editorField() { return ax().handle(ax().textField(editor.pid)); }

    VirtualClock clock;
    sim::SimDesktop desktop{clock};
    DesktopDiagnosticTrace trace{clock};
    CapturingLogger logs{clock};
    AccessibilityReader reader{{desktop.accessibility(), desktop, desktop.secureInput(), clock},
                               logs.logger()};
    RunningApplication editor;
};

} // namespace quill::test
