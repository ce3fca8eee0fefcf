#pragma once

#include "app/StatusMenuItem.h"
#include "app/StatusMenuState.h"

#include <QList>

namespace quill {

/// The rows of the tray menu for a state: the readiness header, the gesture summary and the fixed items.
class StatusMenuModel {
public:
    enum class Header {
        ready,
        needsAccessibility,
        needsRelaunch,
        pinyinTablesMissing,
        waitingForPermission,
        waitingForFirstRunSteps,
    };

    static constexpr auto kReadySymbol = "checkmark.circle.fill";
    static constexpr auto kWarningSymbol = "exclamationmark.circle.fill";

    [[nodiscard]] static Header header(const StatusMenuState& state);
    [[nodiscard]] static StatusMenuItem headerItem(Header header);
    /// "双空格：整句 · Ctrl Ctrl：选区翻译" and its variants.
    [[nodiscard]] static QString gestureSummary(const AppSettings& settings);
    [[nodiscard]] static QString updateTitle(const StatusMenuState::UpdateOffer& offer);
    [[nodiscard]] static QList<StatusMenuItem> items(const StatusMenuState& state);
};

} // namespace quill
