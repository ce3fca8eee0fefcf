#pragma once

#include "ui/tutorial/FirstRunTutorialPreparation.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace quill {

class SentenceTranslating;

/// What the onboarding's tutorial gets from the shell: the translator of its practice sentence (built
/// when first asked for: the onboarding often closes without a practice run), a hook for the moment the
/// user begins it, and the preparation of the translation it awaits.
struct TutorialHooks {
    std::function<SentenceTranslating&()> translator;
    std::function<void()> onPreparationRequested;
    std::function<QCoro::Task<FirstRunTutorialPreparation>()> prepareTranslation;
};

} // namespace quill
