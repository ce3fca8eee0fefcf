#include "providers/OfficialAuthSession.h"

#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

namespace quill {

namespace {

const QString kInstallationId = QStringLiteral("installationId");
const QString kInstallationToken = QStringLiteral("installationToken");
const QString kCreditsRemaining = QStringLiteral("creditsRemaining");
const QString kCreditsBonus = QStringLiteral("creditsBonus");

bool isBase64Alphabet(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
           c == u'/';
}

/// Standard base64 without tolerance: only the alphabet, padding at the end, whole quanta.
std::optional<QByteArray> strictBase64(const QString& text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    qsizetype end = text.size();
    for (int pad = 0; pad < 2 && end > 0 && text[end - 1] == u'='; ++pad) {
        --end;
    }
    for (qsizetype i = 0; i < end; ++i) {
        if (!isBase64Alphabet(text[i])) {
            return std::nullopt;
        }
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

} // namespace

QJsonObject OfficialAuthSession::toJson() const {
    return QJsonObject{
        {kInstallationId, installationId},
        {kInstallationToken, installationToken},
        {kCreditsRemaining, creditsRemaining},
        {kCreditsBonus, creditsBonus},
    };
}

std::optional<OfficialAuthSession> OfficialAuthSession::fromJson(const QJsonObject& object) {
    json::ObjectReader reader(object);
    OfficialAuthSession session;
    session.installationId = reader.requiredString(kInstallationId);
    session.installationToken = reader.requiredString(kInstallationToken);
    session.creditsRemaining = reader.requiredInt(kCreditsRemaining);
    session.creditsBonus = reader.requiredInt(kCreditsBonus);
    if (!reader.ok()) {
        return std::nullopt;
    }
    return session;
}

std::optional<QString> OfficialAuthSession::toStoredText() const {
    const auto bytes = json::writeJson(toJson());
    if (!bytes) {
        return std::nullopt;
    }
    return QString::fromLatin1(bytes.value().toBase64());
}

std::optional<OfficialAuthSession> OfficialAuthSession::fromStoredText(const QString& text) {
    const auto bytes = strictBase64(text);
    if (!bytes) {
        return std::nullopt;
    }
    const auto object = json::parseJsonObject(*bytes);
    if (!object) {
        return std::nullopt;
    }
    return fromJson(*object);
}

} // namespace quill
