/*
 * Checks and produces the signed feed envelope with libsodium. verify() works from the outside in:
 * it decodes both envelope fields, checks the signature over the decoded payload bytes, and only
 * then parses those bytes as the release. sign() builds the same envelope, so its output for a
 * valid release passes verify() with the matching public key. publicKeyFromHex() supplies that key
 * from text.
 */
#include "ui/update/UpdateFeedVerifier.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVersionNumber>
#include <optional>
#include <sodium.h>

namespace quill::update_feed {

namespace {

bool sodiumReady() {
    // sodium_init() returns 1 when the library was already initialised, so only a negative result
    // is a failure. The static keeps the first answer for later calls.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Gives nothing for a missing key, a value that is not a string, or malformed base64. An empty
// string decodes to empty bytes and passes here; for the signature, the length check in verify()
// then refuses it.
std::optional<QByteArray> base64Field(const QJsonObject& object, const QString& key) {
    const auto value = object.value(key);
    if (!value.isString()) {
        return std::nullopt;
    }
    auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

} // namespace

Result<UpdateRelease, QString> verify(const QByteArray& feed, const QByteArray& publicKey) {
    if (!sodiumReady()) {
        return fail(QStringLiteral("crypto library unavailable"));
    }
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES) {
        return fail(QStringLiteral("no public key"));
    }
    const auto document = QJsonDocument::fromJson(feed);
    if (!document.isObject()) {
        return fail(QStringLiteral("feed is not a JSON object"));
    }
    const auto payload = base64Field(document.object(), QStringLiteral("payload"));
    const auto signature = base64Field(document.object(), QStringLiteral("signature"));
    if (!payload || !signature) {
        return fail(QStringLiteral("feed without payload or signature"));
    }
    // The length is tested first because the libsodium call takes no signature size and reads
    // crypto_sign_BYTES bytes regardless. The signature covers the decoded bytes exactly as sent,
    // so key order and spacing in the release JSON need no normalising.
    if (signature->size() != crypto_sign_BYTES ||
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->constData()),
                                    reinterpret_cast<const unsigned char*>(payload->constData()),
                                    static_cast<unsigned long long>(payload->size()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) != 0) {
        return fail(QStringLiteral("invalid signature"));
    }
    const auto release = QJsonDocument::fromJson(*payload);
    if (!release.isObject()) {
        return fail(QStringLiteral("payload is not a JSON object"));
    }
    const QString version = release.object().value(QStringLiteral("version")).toString();
    const QUrl page(release.object().value(QStringLiteral("release_page")).toString(), QUrl::StrictMode);
    // A missing version reads as an empty string and is refused, as is "v2.1", which does not
    // start with a number. "2.1beta" passes as 2.1, and the text is handed on unchanged.
    if (QVersionNumber::fromString(version).isNull()) {
        return fail(QStringLiteral("payload without a version"));
    }
    if (!page.isValid() || page.scheme() != QLatin1String("https") || page.host().isEmpty()) {
        return fail(QStringLiteral("payload without an https release page"));
    }
    return UpdateRelease{version, page};
}

// Returns empty bytes when the library is unavailable or the key has the wrong size. The payload
// is signed as given, without checking that it is a release verify() would accept.
QByteArray sign(const QByteArray& payload, const QByteArray& secretKey) {
    if (!sodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES) {
        return {};
    }
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(payload.constData()),
                         static_cast<unsigned long long>(payload.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    QJsonObject feed{{QStringLiteral("payload"), QString::fromLatin1(payload.toBase64())},
                     {QStringLiteral("signature"), QString::fromLatin1(signature.toBase64())}};
    return QJsonDocument(feed).toJson(QJsonDocument::Compact);
}

QByteArray publicKeyFromHex(const QString& hex) {
    if (hex.size() != 2 * kPublicKeyBytes) {
        return {};
    }
    // fromHex() skips characters that are not hexadecimal, so without this scan a mistyped key
    // would turn into different bytes instead of being refused.
    for (const QChar c : hex) {
        const char16_t u = c.unicode();
        const bool hexDigit =
            (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hexDigit) {
            return {};
        }
    }
    return QByteArray::fromHex(hex.toLatin1());
}

} // namespace quill::update_feed
