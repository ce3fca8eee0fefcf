#pragma once

#include "presets/PresetConnectionStatus.h"

namespace quill {

/// The connection state the status card shows: the store's state of the active preset, unchanged.
using StatusCardConnection = PresetConnectionStatus;

} // namespace quill
