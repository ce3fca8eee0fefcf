#pragma once

#include "platform/Observation.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

/// The current keyboard input source (layout or input method).
class InputSources {
public:
    enum class Kind {
        keyboardLayout, ///< a plain layout (XKB group)
        inputMethod,    ///< an input method (IBus, Fcitx5 engine), even when it types Latin letters
        other,
    };

    struct Source {
        QString id;                         ///< empty when the source has no identifier
        std::optional<Kind> kind;           ///< absent when the desktop does not say
        std::optional<bool> isASCIICapable; ///< absent when the desktop does not say
        friend bool operator==(const Source&, const Source&) = default;
    };

    /// How the user reaches English typing here, as far as this desktop lets it be read.
    struct EnglishSwitch {
        QString inputMethod;   ///< the running input method's name ("Fcitx 5", "IBus"); empty for none
        QString englishSource; ///< the English layout's own name ("English (US)"); empty when unknown
        QString switchKey;     ///< the key that switches ("Ctrl+空格键"); empty when it cannot be read
        friend bool operator==(const EnglishSwitch&, const EnglishSwitch&) = default;
    };

    virtual ~InputSources() = default;
    /// Nothing when there is no current keyboard input source.
    [[nodiscard]] virtual std::optional<Source> currentKeyboardInputSource() const = 0;
    /// Calls `callback` on the main thread whenever the desktop announces that the selected keyboard
    /// input source changed (it may announce without an actual change); ends when the returned
    /// observation is dropped. Null when the desktop sends no such announcement.
    /// Nothing known by default.
    [[nodiscard]] virtual EnglishSwitch englishSwitch() const { return {}; }
    [[nodiscard]] virtual std::unique_ptr<Observation>
    observeSelectionChanges(std::function<void()> callback) {
        (void)callback;
        return nullptr;
    }
};

} // namespace quill
