#include "pinyin/Message.h"

#include "core/json/JsonReader.h"

namespace quill {

QJsonObject Message::toJson() const {
    QJsonObject object{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
    if (reasoning_content)
        object.insert(QStringLiteral("reasoning_content"), *reasoning_content);
    return object;
}

Result<Message, QString> Message::fromJson(const QJsonObject& object) {
    json::ObjectReader reader(object);
    Message message;
    message.role = reader.requiredString(QStringLiteral("role"));
    message.content = reader.requiredString(QStringLiteral("content"));
    message.reasoning_content = reader.optionalString(QStringLiteral("reasoning_content"));
    if (!reader.ok())
        return fail(reader.error());
    return message;
}

} // namespace quill
