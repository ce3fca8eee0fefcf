#pragma once

#include <functional>

namespace quill {

/// The updater the shell starts at launch: it checks in the background and on request, and tells its
/// delegate what each check found. It never downloads or runs anything.
class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;
    /// Starts the daily background checks; checks at once when `checkNow` (a new or changed version).
    virtual void start(bool checkNow) = 0;
    /// A check the user asked for; `finished` learns whether it found an update.
    virtual void checkForUpdates(std::function<void(bool found)> finished) = 0;
};

} // namespace quill
