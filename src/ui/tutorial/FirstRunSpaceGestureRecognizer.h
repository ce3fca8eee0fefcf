#pragma once

#include <QString>
#include <optional>

namespace quill {

/// Recognises the double space at the end of the practice sentence from the space presses that reach
/// the practice field. The first press is typed, the second (within `kMaximumInterval`, inclusive)
/// fires the gesture and is swallowed; once fired it stays locked until reset.
struct FirstRunSpaceGestureRecognizer {
    static constexpr double kMaximumInterval = 0.3;

    /// What one space press does.
    struct Decision {
        bool consume = false;    ///< the space is not typed
        bool spacePress = false; ///< the press counted (the keycap pulses)
        bool fire = false;       ///< the double space happened
        friend bool operator==(const Decision&, const Decision&) = default;
    };

    /// The field as the press finds it.
    struct Press {
        QString currentText;
        bool caretAtEnd = false;
        bool isAutoRepeat = false;
        double now = 0.0; ///< seconds of uptime
    };

    std::optional<double> armedAt;
    bool isLocked = false;

    void reset() { *this = {}; }
    void disarm() { armedAt.reset(); }
    /// Other keys, clicks and editor commands send an armed recogniser back to idle.
    void interrupt() {
        if (!isLocked) {
            reset();
        }
    }

    [[nodiscard]] Decision handleSpace(const Press& press, const QString& sourceText);
};

} // namespace quill
