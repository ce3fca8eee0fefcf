#pragma once

namespace quill {

/// What choosing a tray-menu item does.
enum class StatusMenuAction {
    none,
    openPermissionRecovery,
    openQuillorane,
    openHistory,
    showDiagnosticsHelp,
    checkForUpdates,
    openAbout,
    quitApp,
};

} // namespace quill
