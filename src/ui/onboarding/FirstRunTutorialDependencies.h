#pragma once

#include "ui/tutorial/FirstRunTutorialModel.h"
#include "ui/tutorial/FirstRunTutorialTranslating.h"

#include <functional>
#include <memory>

namespace quill {

/// What the shell hands to the onboarding for the first-run tutorial.
struct FirstRunTutorialDependencies {
    std::shared_ptr<FirstRunTutorialTranslating> translator;
    /// The user took the step that counts as consent: record consent and a pending tutorial, and start
    /// the background registration.
    std::function<void()> onPreparationRequested;
    /// Readies the model route before each translation attempt.
    FirstRunTutorialModel::PrepareTranslation prepareTranslation;
};

} // namespace quill
