#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QMessageBox;
class QWidget;

namespace quill {

class DefaultsStore;

/// What the user must hear of in the first window that shows, since it changes what they meet there: a
/// settings file that could not be read (moved aside, so the first-run screens come again, or left alone
/// and never written) or settings that could not be saved; and what other checks (`addCheck`) find. Told
/// once a run, all in one box over the window. Main thread.
class StartupNotices {
public:
    struct Notice {
        QString text;
        QString details;
    };

    /// `defaults` (the settings store) must outlive this.
    explicit StartupNotices(const DefaultsStore& defaults);

    /// Another file read at start that may have been set aside (the presets list, once the preset store
    /// tells it): asked at each `pending()` until told.
    void addCheck(std::function<std::optional<Notice>()> check);

    /// What is still to tell, as things stand now; none once it was told.
    [[nodiscard]] std::optional<Notice> pending() const;
    /// Opens a box with what is pending over `window` (a shown window), without waiting for it, and counts
    /// it told. Null when there is nothing to tell.
    QMessageBox* tellOver(QWidget& window);

    /// What a presets list that could not be read (kept as it is, its keys kept) tells; none for a list read.
    [[nodiscard]] static std::optional<Notice> presetsNotice(const std::optional<QString>& unreadableCopy,
                                                             bool unreadable);

    static inline const QString kPresetsUnreadable = QStringLiteral("API 配置列表无法读取，已保持原样");
    static inline const QString kSetAside = QStringLiteral("设置文件无法读取，已恢复为默认设置");
    static inline const QString kUnreadable = QStringLiteral("设置文件无法读取，本次的设置不会保存");
    static inline const QString kNotSaved = QStringLiteral("设置未能保存");

private:
    [[nodiscard]] std::optional<Notice> settingsNotice() const;

    const DefaultsStore& m_defaults;
    std::vector<std::function<std::optional<Notice>()>> m_checks;
    bool m_told = false;
};

} // namespace quill
