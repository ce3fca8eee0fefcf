#pragma once

#include "core/resources/AppResources.h"

#include <QStringList>

namespace quill {

class Logger;

/// The two monospaced font files among the resources, registered for this process under the family
/// the views name.
namespace bundled_fonts {

/// Resource names in registration order (files "fonts/<name>.ttf").
[[nodiscard]] const QStringList& names();
/// Registers each font found; logs a missing or unreadable file and goes on. Returns how many were
/// registered.
int registerAll(const AppResources& resources, Logger& logger);

} // namespace bundled_fonts

} // namespace quill
