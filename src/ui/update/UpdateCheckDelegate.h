#pragma once

#include "ui/update/UpdateRelease.h"

namespace quill {

/// Where an update check reports when it finishes. Main thread.
class UpdateCheckDelegate {
public:
    virtual ~UpdateCheckDelegate() = default;
    /// The check found a valid, newer release.
    virtual void updateFound(const UpdateRelease& release) = 0;
    /// The check found nothing usable.
    virtual void noUpdateFound() = 0;
};

} // namespace quill
