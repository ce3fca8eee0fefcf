#pragma once

#include "app/StatusMenuAction.h"

#include <QString>

namespace quill {

/// One row of the tray menu, as the view draws it.
struct StatusMenuItem {
    bool separator = false;
    QString title;
    /// The key of a Ctrl shortcut shown beside the title; empty for none.
    QString shortcutKey;
    StatusMenuAction action = StatusMenuAction::none;
    bool enabled = true;
    /// The symbol shown before the title; empty for none.
    QString symbol;

    [[nodiscard]] static StatusMenuItem makeSeparator() {
        StatusMenuItem item;
        item.separator = true;
        return item;
    }
    [[nodiscard]] static StatusMenuItem make(QString title, StatusMenuAction action, bool enabled = true,
                                             QString symbol = {}, QString shortcutKey = {}) {
        StatusMenuItem item;
        item.title = std::move(title);
        item.action = action;
        item.enabled = enabled;
        item.symbol = std::move(symbol);
        item.shortcutKey = std::move(shortcutKey);
        return item;
    }
    friend bool operator==(const StatusMenuItem&, const StatusMenuItem&) = default;
};

} // namespace quill
