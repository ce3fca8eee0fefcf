/*
 * Builds a page part from its factory, and falls back to an empty, zero-height widget when the
 * factory is absent or returns null.
 */
#include "ui/preferences/PreferencesPageSlots.h"

namespace quill {

std::unique_ptr<QWidget> PreferencesPageSlots::build(const Factory& factory, const QString& name) {
    if (factory) {
        if (auto widget = factory()) {
            return widget;
        }
    }
    auto slot = std::make_unique<QWidget>();
    slot->setObjectName(name);
    slot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slot->setFixedHeight(0);
    return slot;
}

} // namespace quill
