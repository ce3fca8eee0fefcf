#pragma once

#include "settings/AppSettings.h"

#include <QString>
#include <optional>

namespace quill {

/// What the tray menu shows, read fresh each time it is built.
struct StatusMenuState {
    /// The update framework's offer; present only while an updater runs.
    struct UpdateOffer {
        bool available = false;
        std::optional<QString> version;
        friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
    };

    /// What the services still wait for before they start; absent once they started.
    enum class Gate { permission, firstRunSteps };

    std::optional<Gate> waitingFor;
    bool accessibilityTrusted = false;
    /// Probed only when Accessibility is trusted.
    bool eventTapAvailable = false;
    bool paused = false;
    /// The full-pinyin tables could not be read at start-up.
    bool pinyinTablesMissing = false;
    bool diagnosticsEnabled = false;
    AppSettings settings;
    std::optional<UpdateOffer> update;
};

} // namespace quill
