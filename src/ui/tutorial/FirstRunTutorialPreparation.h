#pragma once

#include <QString>

namespace quill {

/// Whether the model route is ready for the tutorial's translation, or the text to show why not.
struct FirstRunTutorialPreparation {
    enum class Kind { failed, ready };

    Kind kind = Kind::ready;
    QString message; ///< only for `failed`

    [[nodiscard]] static FirstRunTutorialPreparation ready() { return {Kind::ready, {}}; }
    [[nodiscard]] static FirstRunTutorialPreparation failed(QString message) {
        return {Kind::failed, std::move(message)};
    }
    [[nodiscard]] bool isReady() const { return kind == Kind::ready; }

    friend bool operator==(const FirstRunTutorialPreparation& a, const FirstRunTutorialPreparation& b) {
        return a.kind == b.kind && (a.kind == Kind::ready || a.message == b.message);
    }
};

} // namespace quill
