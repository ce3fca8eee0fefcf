#pragma once

#include "ui/dashboard/CompactLogo.h"

#include <QWidget>

namespace quill {

class EarlyBirdBadge;

/// The top row of the dashboard: the logo, the word mark and the "Early Bird" badge, centred.
class BrandRow final : public QWidget {
    Q_OBJECT
public:
    BrandRow(CompactLogo::Environment logo, QWidget* parent = nullptr);

    [[nodiscard]] EarlyBirdBadge& badge() const { return *m_badge; }
    [[nodiscard]] CompactLogo& logo() const { return *m_logo; }

private:
    CompactLogo* m_logo;
    EarlyBirdBadge* m_badge;
};

} // namespace quill
