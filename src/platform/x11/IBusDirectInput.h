#pragma once

#include "platform/x11/InputMethodSwitch.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace quill::x11 {

class IBusInputMethod;

/// Keeps a composing IBus engine from eating the text we type: switches to the user's keyboard-layout
/// engine when a run of posts starts (and whenever asked again during it) and back to the composing
/// engine when it ended. Keys go out only once IBus reads the layout engine back. Driven by the key
/// poster's burst notifications (posting thread).
class IBusDirectInput {
public:
    struct Timing {
        std::chrono::milliseconds switchWait{4000};        ///< at most, for IBus to show the engine asked for
        std::chrono::milliseconds retryAfterFailure{1000}; ///< keys of the same run are refused at once
        /// At most, for the daemon's answer to a switch: it answers once the engine runs, and starting
        /// one under load takes long.
        std::chrono::milliseconds requestTimeout{2000};
    };

    explicit IBusDirectInput(std::shared_ptr<const IBusInputMethod> ibus, Timing timing);
    explicit IBusDirectInput(std::shared_ptr<const IBusInputMethod> ibus)
        : IBusDirectInput(std::move(ibus), Timing{}) {}

    /// Starting (true): whether keys may go out, false when a composing engine is on and could not be
    /// switched off. Ended (false): switches back, confirmed; always true.
    [[nodiscard]] bool typingChanged(bool typing);
    [[nodiscard]] bool isSwitchedOff() const { return !m_previousEngine.isEmpty(); }

private:
    /// Asks for `engine` until the global engine read back is `settled`.
    [[nodiscard]] bool switchTo(const QString& engine,
                                const std::function<bool(const QString&)>& settled) const;
    void switchBack();

    std::shared_ptr<const IBusInputMethod> m_ibus;
    Timing m_timing;
    SwitchFailures m_failures;
    QString m_previousEngine;    ///< the composing engine to switch back to
    QString m_directEngine;      ///< the layout engine we switched to
    QString m_knownDirectEngine; ///< the user's layout engine as last read
};

} // namespace quill::x11
