#pragma once

#include "app/StatusMenuItem.h"
#include "app/StatusMenuState.h"
#include "flows/StatusBarPresenting.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class QMenu;

namespace quill {

class Logger;
class StatusMenuActions;
class TrayHostWatch;

/// The application's tray item: the logo, and a menu rebuilt from the live state each time it opens.
/// Where the desktop has no tray the controller still keeps its menu, and says so once in the log.
class StatusBarController final : public QObject, public StatusBarPresenting {
    Q_OBJECT
public:
    using StateSource = std::function<StatusMenuState()>;
    /// Asks the user what to do about a problem: true exports the diagnostics, false writes to support,
    /// nothing cancels.
    using DiagnosticsPrompt = std::function<std::optional<bool>()>;

    StatusBarController(StateSource state, StatusMenuActions& actions, Logger& logger,
                        DiagnosticsPrompt prompt = {});
    ~StatusBarController() override;
    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    /// Replaces the menu's items with ones built from the current state.
    void rebuildMenu();
    /// Runs what the item with `action` does, as a click on it would.
    void trigger(StatusMenuAction action);
    /// The tray item was clicked: a plain click opens the menu at the pointer, as the right click does
    /// (the desktop opens the menu itself for that one).
    void trayActivated(QSystemTrayIcon::ActivationReason reason);

    // StatusBarPresenting: the hot-key flow resets the tooltip and the logo after each run.
    void update(const QString& statusText, const QString& tooltip) override;

    [[nodiscard]] const QList<StatusMenuItem>& items() const { return m_items; }
    [[nodiscard]] QMenu& menu() const { return *m_menu; }
    [[nodiscard]] bool hasTrayItem() const { return m_tray != nullptr; }
    [[nodiscard]] const QIcon& logo() const { return m_logo; }

    /// The symbol's icon: the desktop theme's, or the one bundled with the application.
    [[nodiscard]] static QIcon symbolIcon(const QString& symbol);
    /// The tray logo from the resources; a drawn "QX" when it cannot be read.
    [[nodiscard]] static QIcon loadLogo();

private:
    void showDiagnosticsHelp();
    void showTrayItem();

    StateSource m_state;
    StatusMenuActions& m_actions;
    Logger& m_logger;
    DiagnosticsPrompt m_prompt;
    QIcon m_logo;
    QList<StatusMenuItem> m_items;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    /// While there is no tray: waits for one.
    std::unique_ptr<TrayHostWatch> m_trayWatch;
};

} // namespace quill
