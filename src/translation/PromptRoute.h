#pragma once

#include <QString>

namespace quill {

/// The prompt family of a model request: it names the request in the log and picks the reply check.
enum class PromptRoute {
    commandTranslation, ///< "command_translation": intent-bridge check, command policy
    realtime,           ///< "realtime": intent-bridge check, realtime policy
    captureCompose,     ///< "capture_compose": the compose reply check
};

/// The "route" value of the log lines.
[[nodiscard]] QString logName(PromptRoute route);
/// The "prompt_version" value of the request log line.
[[nodiscard]] QString promptVersion(PromptRoute route);

} // namespace quill
