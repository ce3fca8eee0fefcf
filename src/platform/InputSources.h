#pragma once

#include <QString>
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

    virtual ~InputSources() = default;
    /// Nothing when there is no current keyboard input source.
    [[nodiscard]] virtual std::optional<Source> currentKeyboardInputSource() const = 0;
};

} // namespace quill
