#pragma once

#include "input/CurrentSentenceTarget.h"
#include "input/FocusedElementIdentity.h"
#include "input/FocusedTextProbeSnapshot.h"

#include <QString>
#include <memory>
#include <variant>

namespace quill {

/// Where the sentence of a command was read, and therefore how its result is written back.
class SentenceCommandDelivery {
public:
    /// The raw text of the active compose capture and the sentence at its end.
    struct Capture {
        QString rawText;
        CurrentSentenceTarget target;
    };
    /// The focused field as read through accessibility and the sentence before its caret.
    struct Accessibility {
        FocusedTextProbeSnapshot snapshot;
        CurrentSentenceTarget target;
    };
    /// The sentence the event tap saw the user type, with the field focused while its text was unreadable.
    struct MonitoredTyping {
        CurrentSentenceTarget target;
        std::shared_ptr<const FocusedElementIdentity> identity;
    };

    enum class Kind { capture, accessibility, monitoredTyping };

    SentenceCommandDelivery(Capture capture)
        : m_value(std::move(capture)) {}
    SentenceCommandDelivery(Accessibility accessibility)
        : m_value(std::move(accessibility)) {}
    SentenceCommandDelivery(MonitoredTyping monitored)
        : m_value(std::move(monitored)) {}

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_value.index()); }
    [[nodiscard]] const Capture* capture() const { return std::get_if<Capture>(&m_value); }
    [[nodiscard]] const Accessibility* accessibility() const { return std::get_if<Accessibility>(&m_value); }
    [[nodiscard]] const MonitoredTyping* monitoredTyping() const {
        return std::get_if<MonitoredTyping>(&m_value);
    }

    /// The sentence, whichever the source.
    [[nodiscard]] const CurrentSentenceTarget& target() const {
        return std::visit(
            [](const auto& delivery) -> const CurrentSentenceTarget& { return delivery.target; }, m_value);
    }
    /// The name logged under "source": "capture", "accessibility" or "monitored_typing".
    [[nodiscard]] QString sourceName() const {
        switch (kind()) {
        case Kind::capture:
            return QStringLiteral("capture");
        case Kind::accessibility:
            return QStringLiteral("accessibility");
        case Kind::monitoredTyping:
            return QStringLiteral("monitored_typing");
        }
        return {};
    }

private:
    std::variant<Capture, Accessibility, MonitoredTyping> m_value;
};

} // namespace quill
