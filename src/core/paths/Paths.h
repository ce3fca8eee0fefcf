#pragma once

#include "core/Result.h"

#include <QString>

/// XDG base directories and the application's own folders inside them.
namespace quill::paths {

inline constexpr auto kAppFolderName = "quillorane";

[[nodiscard]] QString configHome(); ///< $XDG_CONFIG_HOME or ~/.config
[[nodiscard]] QString stateHome();  ///< $XDG_STATE_HOME or ~/.local/state
[[nodiscard]] QString dataHome();   ///< $XDG_DATA_HOME or ~/.local/share
[[nodiscard]] QString cacheHome();  ///< $XDG_CACHE_HOME or ~/.cache

[[nodiscard]] QString appConfigDir(); ///< configHome()/quillorane
[[nodiscard]] QString appStateDir();  ///< stateHome()/quillorane
[[nodiscard]] QString appDataDir();   ///< dataHome()/quillorane
[[nodiscard]] QString appCacheDir();  ///< cacheHome()/quillorane

/// Creates `path` (and missing parents) and makes the folder itself private: group and other rights are
/// removed, the owner's are left as they are (a new folder ends up 0700).
/// Fails when it cannot be created or is not a folder; the error says why.
[[nodiscard]] Result<QString, QString> ensurePrivateDir(const QString& path);

} // namespace quill::paths
