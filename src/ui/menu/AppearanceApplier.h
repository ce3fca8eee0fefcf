#pragma once

#include "settings/AppearanceMode.h"
#include "settings/ColorScheme.h"

#include <QObject>
#include <QPalette>

class QWidget;

namespace quill {

/// Applies the user's appearance to every window: publishes the mode on the shared appearance centre,
/// gives standard widgets the matching palette and repaints every window, now and whenever the
/// effective scheme changes (the desktop switching while the mode is "system"). Main thread only.
class AppearanceApplier final : public QObject {
    Q_OBJECT
public:
    explicit AppearanceApplier(QObject* parent = nullptr);

    void apply(AppearanceMode mode);

    /// The palette of standard widgets in a scheme.
    [[nodiscard]] static QPalette paletteFor(ColorScheme scheme);
    /// Repaints `widget` and every widget inside it, depth first.
    static void propagateAppearanceChange(QWidget* widget);

private:
    void refresh();
};

} // namespace quill
