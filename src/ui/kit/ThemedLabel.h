#pragma once

#include "settings/DynamicColor.h"

#include <QFont>
#include <QLabel>

namespace quill {

/// A plain-text label whose colour follows the appearance: `colour` is resolved now and again whenever
/// the effective scheme changes.
class ThemedLabel final : public QLabel {
    Q_OBJECT
public:
    ThemedLabel(const QString& text, QFont font, DynamicColor colour, QWidget* parent = nullptr);

    void setColour(DynamicColor colour);

private:
    void applyColour();

    DynamicColor m_colour;
};

} // namespace quill
