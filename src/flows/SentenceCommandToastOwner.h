#pragma once

#include "input/SentenceCommandToken.h"
#include "replacement/ToastController.h"

namespace quill {

/// The sentence command of `token` as the presenter of its toasts: it takes down only those, never a
/// notice another command showed (each gesture comes with its own physical input, so its own sequence).
[[nodiscard]] inline ToastController::Owner toastOwner(const SentenceCommandToken& token) {
    return token.activitySequence;
}

} // namespace quill
