#include "app/StatusMenuModel.h"

#include "settings/ModifierKey.h"

namespace quill {

StatusMenuModel::Header StatusMenuModel::header(const StatusMenuState& state) {
    if (!state.accessibilityTrusted) {
        return Header::needsAccessibility;
    }
    if (!state.eventTapAvailable || state.paused) {
        return Header::needsRelaunch;
    }
    // Until the services start nothing is ready, whatever the permissions say.
    if (state.waitingFor) {
        return *state.waitingFor == StatusMenuState::Gate::firstRunSteps ? Header::waitingForFirstRunSteps
                                                                         : Header::waitingForPermission;
    }
    // Conversions still run without the tables, only words are decoded worse: the permissions come first.
    return state.pinyinTablesMissing ? Header::pinyinTablesMissing : Header::ready;
}

StatusMenuItem StatusMenuModel::headerItem(Header header) {
    switch (header) {
    case Header::ready:
        return StatusMenuItem::make(QStringLiteral("Quillorane 已就绪"), StatusMenuAction::none, false,
                                    QString::fromLatin1(kReadySymbol));
    case Header::needsAccessibility:
        return StatusMenuItem::make(QStringLiteral("需要开启辅助功能…"),
                                    StatusMenuAction::openPermissionRecovery, true,
                                    QString::fromLatin1(kWarningSymbol));
    case Header::needsRelaunch:
        return StatusMenuItem::make(QStringLiteral("需要重新打开 Quillorane…"),
                                    StatusMenuAction::openPermissionRecovery, true,
                                    QString::fromLatin1(kWarningSymbol));
    case Header::waitingForPermission:
        return StatusMenuItem::make(QStringLiteral("等待完成权限设置…"),
                                    StatusMenuAction::openPermissionRecovery, true,
                                    QString::fromLatin1(kWarningSymbol));
    case Header::waitingForFirstRunSteps:
        return StatusMenuItem::make(QStringLiteral("等待完成新手引导…"),
                                    StatusMenuAction::openPermissionRecovery, true,
                                    QString::fromLatin1(kWarningSymbol));
    case Header::pinyinTablesMissing:
        return StatusMenuItem::make(QStringLiteral("拼音词库缺失，请重新安装"), StatusMenuAction::none, false,
                                    QString::fromLatin1(kWarningSymbol));
    }
    return {};
}

QString StatusMenuModel::gestureSummary(const AppSettings& settings) {
    QString summary = settings.spaceGestureMode == SpaceGestureMode::wordOnDoubleSentenceOnTriple
                          ? QStringLiteral("双空格：单词 · 三空格：整句")
                          : QStringLiteral("双空格：整句");
    summary += QStringLiteral(" · ");
    if (const auto modifier = settings.hotkey.doubleModifierKey()) {
        summary += doubleTapLabel(*modifier);
    } else if (const auto chord = settings.hotkey.chord()) {
        summary += HotKeyConfig::displayName(chord->keyCode, chord->modifiers);
    }
    summary += QStringLiteral("：选区翻译");
    return summary;
}

QString StatusMenuModel::updateTitle(const StatusMenuState::UpdateOffer& offer) {
    if (!offer.available) {
        return QStringLiteral("检查更新…");
    }
    return offer.version ? QStringLiteral("更新到 ") + *offer.version + QStringLiteral("…")
                         : QStringLiteral("安装可用更新…");
}

QList<StatusMenuItem> StatusMenuModel::items(const StatusMenuState& state) {
    QList<StatusMenuItem> rows;
    rows << headerItem(header(state));
    rows << StatusMenuItem::make(gestureSummary(state.settings), StatusMenuAction::none, false);
    rows << StatusMenuItem::makeSeparator();
    rows << StatusMenuItem::make(QStringLiteral("打开 Quillorane"), StatusMenuAction::openQuillorane, true,
                                 {}, QStringLiteral(","));
    rows << StatusMenuItem::make(QStringLiteral("活动"), StatusMenuAction::openHistory);
    rows << StatusMenuItem::makeSeparator();
    rows << StatusMenuItem::make(state.diagnosticsEnabled ? QStringLiteral("报告刚才的问题…")
                                                          : QStringLiteral("问题反馈与诊断…"),
                                 StatusMenuAction::showDiagnosticsHelp);
    if (state.update) {
        rows << StatusMenuItem::make(updateTitle(*state.update), StatusMenuAction::checkForUpdates);
    }
    rows << StatusMenuItem::make(QStringLiteral("关于 Quillorane"), StatusMenuAction::openAbout);
    rows << StatusMenuItem::makeSeparator();
    rows << StatusMenuItem::make(QStringLiteral("退出 Quillorane"), StatusMenuAction::quitApp, true, {},
                                 QStringLiteral("q"));
    return rows;
}

} // namespace quill
