#include "app/StatusBarController.h"

#include "app/StatusMenuActions.h"
#include "app/StatusMenuModel.h"
#include "core/resources/AppResources.h"
#include "diagnostics/Logger.h"
#include "ui/kit/TrayHostWatch.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace quill {

namespace {

/// Theme names standing for the symbols, and the bundled image used when the theme has none.
struct SymbolIcon {
    const char* symbol;
    const char* themeName;
    const char* resource;
};

constexpr SymbolIcon kSymbolIcons[] = {
    {StatusMenuModel::kReadySymbol, "emblem-ok-symbolic", "images/checkmark-circle"},
    {StatusMenuModel::kWarningSymbol, "dialog-warning-symbolic", "images/exclamation-circle"},
};

QIcon resourceIcon(const QString& name) {
    const auto path = AppResources::shared().url(name, QStringLiteral("png"));
    return path ? QIcon(*path) : QIcon();
}

QIcon drawnLogo() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("QX"));
    return QIcon(pixmap);
}

// Titles are plain text; a lone "&" would otherwise become a mnemonic.
QString plainMenuText(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

StatusBarController::StatusBarController(StateSource state, StatusMenuActions& actions, Logger& logger,
                                         DiagnosticsPrompt prompt)
    : m_state(std::move(state))
    , m_actions(actions)
    , m_logger(logger)
    , m_prompt(std::move(prompt))
    , m_logo(loadLogo())
    , m_menu(std::make_unique<QMenu>()) {
    // Built afresh each time it opens, so it always shows the state of that moment.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusBarController::rebuildMenu);
    rebuildMenu();
    // Qt is asked only once a host is there: it keeps its first answer about the D-Bus tray.
    if (TrayHostWatch::hostPresent() && QSystemTrayIcon::isSystemTrayAvailable()) {
        showTrayItem();
        return;
    }
    m_logger.write(LogLevel::Info, QStringLiteral("no system tray; running without a tray item"));
    // A tray that comes later (a panel restarting, a session starting slowly) gets the item then.
    m_trayWatch = std::make_unique<TrayHostWatch>();
    connect(m_trayWatch.get(), &TrayHostWatch::hostAppeared, this, [this] {
        if (m_tray || !QSystemTrayIcon::isSystemTrayAvailable()) {
            return;
        }
        m_logger.write(LogLevel::Info, QStringLiteral("system tray appeared; showing the tray item"));
        showTrayItem();
        m_trayWatch.release()->deleteLater(); // its signal is running
    });
}

void StatusBarController::showTrayItem() {
    m_tray = std::make_unique<QSystemTrayIcon>(m_logo);
    m_tray->setToolTip(QStringLiteral("Quillorane"));
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, &StatusBarController::trayActivated);
    m_tray->show();
}

void StatusBarController::trayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger || m_menu->isVisible()) {
        return;
    }
    m_menu->popup(QCursor::pos()); // rebuilt as it opens
}

StatusBarController::~StatusBarController() {
    if (m_tray) {
        m_tray->hide();
    }
    m_tray.reset();
}

void StatusBarController::rebuildMenu() {
    m_items = StatusMenuModel::items(m_state());
    m_menu->clear();
    for (const auto& item : m_items) {
        if (item.separator) {
            m_menu->addSeparator();
            continue;
        }
        auto* action = m_menu->addAction(plainMenuText(item.title));
        action->setEnabled(item.enabled);
        if (!item.symbol.isEmpty()) {
            action->setIcon(symbolIcon(item.symbol));
            action->setIconVisibleInMenu(true);
        }
        if (!item.shortcutKey.isEmpty()) {
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + item.shortcutKey.toUpper()));
        }
        if (item.action != StatusMenuAction::none) {
            const auto chosen = item.action;
            // Queued: the menu closes before a window opens or the application quits.
            connect(
                action, &QAction::triggered, this, [this, chosen] { trigger(chosen); }, Qt::QueuedConnection);
        }
    }
}

void StatusBarController::trigger(StatusMenuAction action) {
    switch (action) {
    case StatusMenuAction::none:
        return;
    case StatusMenuAction::openPermissionRecovery:
        m_actions.openPermissionRecovery();
        return;
    case StatusMenuAction::openQuillorane:
        m_actions.openPreferencesMainPage();
        return;
    case StatusMenuAction::openHistory:
        m_actions.openHistory();
        return;
    case StatusMenuAction::showDiagnosticsHelp:
        showDiagnosticsHelp();
        return;
    case StatusMenuAction::checkForUpdates:
        m_actions.checkForUpdates();
        return;
    case StatusMenuAction::openAbout:
        m_actions.showAbout();
        return;
    case StatusMenuAction::quitApp:
        m_actions.quit();
        return;
    }
}

void StatusBarController::showDiagnosticsHelp() {
    if (m_state().diagnosticsEnabled) {
        m_actions.exportDiagnostics();
        return;
    }
    std::optional<bool> choice;
    if (m_prompt) {
        choice = m_prompt();
    } else {
        QMessageBox box;
        box.setText(QStringLiteral("问题反馈与诊断"));
        box.setInformativeText(
            QStringLiteral("诊断包包含运行日志、崩溃报告、系统信息和部分设置，可能包含应用与设备信息。"
                           "不会自动上传，也不包含翻译历史数据库；发送前请先检查内容。"));
        box.setTextFormat(Qt::PlainText);
        auto* exportButton = box.addButton(QStringLiteral("导出诊断包"), QMessageBox::AcceptRole);
        auto* contactButton = box.addButton(QStringLiteral("联系开发者"), QMessageBox::ActionRole);
        box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
        box.exec();
        if (box.clickedButton() == exportButton) {
            choice = true;
        } else if (box.clickedButton() == contactButton) {
            choice = false;
        }
    }
    if (!choice) {
        return;
    }
    if (*choice) {
        m_actions.exportDiagnostics();
    } else {
        m_actions.contactSupport();
    }
}

void StatusBarController::update(const QString& statusText, const QString& tooltip) {
    Q_UNUSED(statusText);
    if (m_tray) {
        m_tray->setToolTip(tooltip);
        m_tray->setIcon(m_logo);
    }
}

QIcon StatusBarController::symbolIcon(const QString& symbol) {
    for (const auto& entry : kSymbolIcons) {
        if (symbol == QLatin1String(entry.symbol)) {
            return QIcon::fromTheme(QString::fromLatin1(entry.themeName),
                                    resourceIcon(QString::fromLatin1(entry.resource)));
        }
    }
    return {};
}

QIcon StatusBarController::loadLogo() {
    QIcon logo = resourceIcon(QStringLiteral("images/logo-menubar"));
    return logo.isNull() || logo.availableSizes().isEmpty() ? drawnLogo() : logo;
}

} // namespace quill
