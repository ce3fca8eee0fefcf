#pragma once

#include "settings/DynamicColor.h"

/// The desktop-neutral colours of text and window surfaces shared by the application's windows.
namespace quill::system_colors {

inline const DynamicColor kPrimaryLabel{QColor(0, 0, 0, 217), QColor(255, 255, 255, 217)};
inline const DynamicColor kSecondaryLabel{QColor(0, 0, 0, 128), QColor(255, 255, 255, 140)};
inline const DynamicColor kTertiaryLabel{QColor(0, 0, 0, 66), QColor(255, 255, 255, 64)};
inline const DynamicColor kWindowBackground{QColor(236, 236, 236), QColor(50, 50, 50)};
inline const DynamicColor kSeparator{QColor(0, 0, 0, 26), QColor(255, 255, 255, 26)};

} // namespace quill::system_colors
