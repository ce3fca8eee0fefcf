#pragma once

#include "ui/dashboard/CompactLogo.h"

#include <QWidget>

namespace quill {

class EarlyBirdBadge;
class ThemedText;

/// The top row of the dashboard: the logo, the word mark and the "Early Bird" badge, centred; under them,
/// while a diagnostics switch was not stored, the line that says so.
class BrandRow final : public QWidget {
    Q_OBJECT
public:
    BrandRow(CompactLogo::Environment logo, QWidget* parent = nullptr);

    [[nodiscard]] EarlyBirdBadge& badge() const { return *m_badge; }
    [[nodiscard]] CompactLogo& logo() const { return *m_logo; }
    [[nodiscard]] ThemedText& diagnosticsFailureLine() const { return *m_diagnosticsFailure; }

private:
    void showDiagnosticsFailure();

    CompactLogo* m_logo;
    EarlyBirdBadge* m_badge;
    ThemedText* m_diagnosticsFailure;
};

} // namespace quill
