#pragma once

namespace quill {

/// The shell's side of the tray menu's items.
class StatusMenuActions {
public:
    virtual ~StatusMenuActions() = default;
    virtual void openPermissionRecovery() = 0;
    virtual void openPreferencesMainPage() = 0;
    virtual void openHistory() = 0;
    virtual void exportDiagnostics() = 0;
    virtual void contactSupport() = 0;
    virtual void checkForUpdates() = 0;
    virtual void showAbout() = 0;
    virtual void quit() = 0;
};

} // namespace quill
