#pragma once

#include <QString>
#include <atspi/atspi.h>
#include <utility>

namespace quill::testing {

/// Owns one reference of a libatspi object: the fixtures read other applications' text as a screen
/// reader does, through libatspi, not through the application's own backend.
struct LibatspiObject {
    explicit LibatspiObject(AtspiAccessible* object = nullptr)
        : object(object) {}
    ~LibatspiObject() {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
    LibatspiObject(const LibatspiObject&) = delete;
    LibatspiObject& operator=(const LibatspiObject&) = delete;
    LibatspiObject(LibatspiObject&& other) noexcept
        : object(std::exchange(other.object, nullptr)) {}
    LibatspiObject& operator=(LibatspiObject&& other) noexcept {
        std::swap(object, other.object);
        return *this;
    }

    /// Whether the object has `state` now.
    [[nodiscard]] bool has(AtspiStateType state) const {
        AtspiStateSet* states = object != nullptr ? atspi_accessible_get_state_set(object) : nullptr;
        if (states == nullptr) {
            return false;
        }
        const bool has = atspi_state_set_contains(states, state) != 0;
        g_object_unref(states);
        return has;
    }

    /// Its whole text, empty when it has none.
    [[nodiscard]] QString text() const {
        AtspiText* text = object != nullptr ? atspi_accessible_get_text_iface(object) : nullptr;
        if (text == nullptr) {
            return {};
        }
        const int count = atspi_text_get_character_count(text, nullptr);
        gchar* value = count > 0 ? atspi_text_get_text(text, 0, count, nullptr) : nullptr;
        QString result = value != nullptr ? QString::fromUtf8(value) : QString();
        g_free(value);
        g_object_unref(text);
        return result;
    }

    /// The text selected in it, empty when nothing is.
    [[nodiscard]] QString selection() const {
        AtspiText* text = object != nullptr ? atspi_accessible_get_text_iface(object) : nullptr;
        if (text == nullptr) {
            return {};
        }
        QString result;
        if (atspi_text_get_n_selections(text, nullptr) > 0) {
            AtspiRange* range = atspi_text_get_selection(text, 0, nullptr);
            if (range != nullptr && range->end_offset > range->start_offset) {
                gchar* value = atspi_text_get_text(text, range->start_offset, range->end_offset, nullptr);
                result = value != nullptr ? QString::fromUtf8(value) : QString();
                g_free(value);
            }
            g_free(range);
        }
        g_object_unref(text);
        return result;
    }

    AtspiAccessible* object;
};

} // namespace quill::testing
