/*
 * Merges the problems found at startup into one message and shows it at most once per object. The
 * settings file is looked at first, then the added checks in the order they were added.
 */
#include "app/StartupNotices.h"

#include "core/defaults/DefaultsStore.h"
#include "ui/kit/AppMessageBox.h"

#include <QDir>

namespace quill {

namespace {

/// The path as the user knows it: under "~" when it is in the home folder.
QString shown(const QString& path) {
    const QString home = QDir::homePath();
    // The slash keeps sibling folders out: with home "/home/a", "/home/a/x" becomes "~/x" while
    // "/home/ab/x" stays whole.
    if (!home.isEmpty() && path.startsWith(home + QLatin1Char('/'))) {
        return QStringLiteral("~") + path.mid(home.size());
    }
    return path;
}

} // namespace

StartupNotices::StartupNotices(const DefaultsStore& defaults)
    : m_defaults(defaults) {}

void StartupNotices::addCheck(std::function<std::optional<Notice>()> check) {
    m_checks.push_back(std::move(check));
}

std::optional<StartupNotices::Notice> StartupNotices::pending() const {
    if (m_told) {
        return std::nullopt;
    }
    std::optional<Notice> all = settingsNotice();
    for (const auto& check : m_checks) {
        const auto found = check();
        if (!found) {
            continue;
        }
        if (!all) {
            all = found;
        } else {
            // The first notice found keeps the headline; each later one is folded into the details
            // as its own paragraph, its text before its details.
            all->details += QStringLiteral("\n\n") + found->text + QStringLiteral("：") + found->details;
        }
    }
    return all;
}

std::optional<StartupNotices::Notice>
StartupNotices::presetsNotice(const std::optional<QString>& unreadableCopy, bool unreadable) {
    if (!unreadable) {
        return std::nullopt;
    }
    const QString keys = QStringLiteral("各配置的密钥仍在钥匙串中，未被删除。");
    // The copy is mentioned only when its path is known; the line about the keys is given either
    // way.
    if (unreadableCopy && !unreadableCopy->isEmpty()) {
        return Notice{kPresetsUnreadable,
                      QStringLiteral("设置文件已另存为 %1。").arg(shown(*unreadableCopy)) + keys};
    }
    return Notice{kPresetsUnreadable, keys};
}

// Reports one state at most, and the order decides which: a file moved aside hides withheld
// writes, and those hide a failed write. An empty path means there is no file to report on.
std::optional<StartupNotices::Notice> StartupNotices::settingsNotice() const {
    if (m_defaults.path().isEmpty()) {
        return std::nullopt;
    }
    if (const QString kept = m_defaults.movedAsideTo(); !kept.isEmpty()) {
        return Notice{
            kSetAside,
            QStringLiteral("原来的设置文件已另存为 %1，首次使用的步骤需要重新完成。").arg(shown(kept))};
    }
    if (m_defaults.writesWithheld()) {
        return Notice{
            kUnreadable,
            QStringLiteral("请检查 %1 的读取权限，然后重新启动 Quillorane。").arg(shown(m_defaults.path()))};
    }
    if (!m_defaults.lastWriteError().isEmpty()) {
        return Notice{
            kNotSaved,
            QStringLiteral("设置无法写入 %1，退出后本次的更改不会保留。").arg(shown(m_defaults.path()))};
    }
    return std::nullopt;
}

QMessageBox* StartupNotices::tellOver(QWidget& window) {
    const auto notice = pending();
    if (!notice) {
        return nullptr;
    }
    // Set only once there is something to tell, so a call that finds nothing leaves later calls
    // free to run the checks again.
    m_told = true;
    return app_message_box::tell(window, notice->text, notice->details);
}

} // namespace quill
