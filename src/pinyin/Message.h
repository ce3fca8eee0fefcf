#pragma once

#include "core/Result.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace quill {

/// One chat message of a language-model request or reply.
struct Message {
    QString role; ///< "system" or "user" in the requests we build; whatever a provider replies with
    QString content;
    /// A provider's separate reasoning text in a reply; never set in requests we build.
    std::optional<QString> reasoning_content;

    /// "role" and "content" always, "reasoning_content" only when present.
    [[nodiscard]] QJsonObject toJson() const;
    /// "role" and "content" must be strings; "reasoning_content" may be missing or null.
    [[nodiscard]] static Result<Message, QString> fromJson(const QJsonObject& object);

    friend bool operator==(const Message&, const Message&) = default;
};

} // namespace quill
