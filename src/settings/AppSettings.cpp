#include "settings/AppSettings.h"

namespace quill {

const AppSettings& AppSettings::defaults() {
    static const AppSettings value;
    return value;
}
LLMProvider AppSettings::providerForBaseURL(const QString&) {
    return LLMProvider::openai;
}
QJsonObject AppSettings::toJson() const {
    return {};
}
QByteArray AppSettings::encode() const {
    return {};
}
Result<AppSettings, QString> AppSettings::fromJson(const QJsonObject&) {
    return fail(QStringLiteral("todo"));
}
Result<AppSettings, QString> AppSettings::decode(const QByteArray&) {
    return fail(QStringLiteral("todo"));
}

} // namespace quill
