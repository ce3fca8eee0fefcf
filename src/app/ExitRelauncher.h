#pragma once

#include "platform/Relauncher.h"

namespace quill {

/// Relaunches by ending the event loop and starting a fresh copy once this process has let go of
/// the session's single-instance lock (`startIfRequested`, called from main after the loop ends);
/// started any earlier, the copy would find this instance still running and exit.
class ExitRelauncher final : public Relauncher {
public:
    [[nodiscard]] bool relaunch() override;
    /// Starts the fresh copy when a relaunch was asked for; answers whether one started.
    [[nodiscard]] bool startIfRequested() const;

private:
    bool m_requested = false;
};

} // namespace quill
