#include "translation/PromptRoute.h"

namespace quill {

QString logName(PromptRoute route) {
    switch (route) {
    case PromptRoute::commandTranslation:
        return QStringLiteral("command_translation");
    case PromptRoute::realtime:
        return QStringLiteral("realtime");
    case PromptRoute::captureCompose:
        break;
    }
    return QStringLiteral("capture_compose");
}

QString promptVersion(PromptRoute route) {
    switch (route) {
    case PromptRoute::commandTranslation:
        return QStringLiteral("2026-09-17-command-translation-shared-evidence-v43");
    case PromptRoute::realtime:
        return QStringLiteral("2026-09-17-realtime-shared-evidence-v23");
    case PromptRoute::captureCompose:
        break;
    }
    return QStringLiteral("2026-08-18-capture-compose-case-preservation-v14");
}

} // namespace quill
