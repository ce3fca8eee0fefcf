#pragma once

#include "core/async/Clock.h"

#include <QWidget>

namespace quill {

class DesktopDiagnostics;
class Logger;
class UpdateManager;

/// The product logo at the start of the dashboard's brand row: update state, the user-initiated
/// update check on click, and the diagnostics switch on a long press.
class CompactLogo final : public QWidget {
    Q_OBJECT
public:
    /// What the logo reads and drives; everything must outlive the logo.
    struct Environment {
        UpdateManager& updateManager;
        DesktopDiagnostics& diagnostics;
        Clock& clock;
        Logger& logger;
    };

    explicit CompactLogo(Environment environment, QWidget* parent = nullptr);
    ~CompactLogo() override;

private:
    Environment m_env;
};

} // namespace quill
