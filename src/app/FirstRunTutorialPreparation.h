#pragma once

#include <QString>
#include <optional>

namespace quill {

/// The answer to the tutorial's request for a working practice translation.
struct FirstRunTutorialPreparation {
    /// Nothing when ready; else the message shown to the user.
    std::optional<QString> failureMessage;

    [[nodiscard]] static FirstRunTutorialPreparation ready() { return {}; }
    [[nodiscard]] static FirstRunTutorialPreparation failed(QString message) { return {std::move(message)}; }
    [[nodiscard]] bool isReady() const { return !failureMessage.has_value(); }
    friend bool operator==(const FirstRunTutorialPreparation&, const FirstRunTutorialPreparation&) = default;
};

} // namespace quill
