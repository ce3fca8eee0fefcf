#include "providers/OfficialSessionClient.h"

#include "core/async/SingleFlight.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/text/KnownSecrets.h"
#include "providers/DeviceFingerprint.h"
#include "providers/OfficialEndpoint.h"
#include "providers/SecureRandom.h"

#include <QUuid>

namespace quill {

namespace {

using SessionResult = Result<OfficialAuthSession, RequestError>;
using ReplyResult = Result<HTTPReply, RequestError>;
using Kind = OfficialSessionError::Kind;

constexpr int kBootstrapTimeoutMs = 7'000;
constexpr qint64 kAuthVersion = 2;
const QString kTokenPrefix = QStringLiteral("qx2_");

Failure<RequestError> sessionError(Kind kind) {
    return fail(RequestError{OfficialSessionError::of(kind)});
}

bool isAsciiAlphanumeric(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

/// A keychain item as this client sees it: a text, definitely none, or a store that could not tell.
struct StoredItem {
    std::optional<QString> value;
    bool unreadable = false;
};

/// May the installation's token go to `url`? Only over https to the official origin, under the path
/// of the official base: a token must never reach another service, whatever a caller or a redirect
/// asks for.
bool carriesToken(const QUrl& url, const QUrl& officialBase) {
    if (!url.isValid() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 ||
        !OfficialSessionClient::sameOrigin(url, officialBase)) {
        return false;
    }
    QString basePath = officialBase.path(QUrl::FullyEncoded);
    while (basePath.endsWith(u'/')) {
        basePath.chop(1);
    }
    const QString path = url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
    return basePath.isEmpty() || path == basePath || path.startsWith(basePath + u'/');
}

/// The bootstrap status classes; none for a success.
std::optional<OfficialSessionError> bootstrapStatusError(const HTTPResponse& response) {
    if (!response.statusCode) {
        return OfficialSessionError::of(Kind::invalidResponse);
    }
    const int status = *response.statusCode;
    if (status >= 200 && status <= 299) {
        return std::nullopt;
    }
    switch (status) {
    case 401:
    case 403:
        return OfficialSessionError::of(Kind::unauthorized);
    case 402:
    case 409:
        return OfficialSessionError::of(Kind::installationRefused);
    case 429:
        return OfficialSessionError::of(Kind::rateLimited);
    default:
        return OfficialSessionError::server(status);
    }
}

struct BootstrapResponse {
    qint64 authVersion = 0;
    QString installationId;
    QString installationToken;
    qint64 creditsRemaining = 0;
    qint64 creditsBonus = 0;

    static std::optional<BootstrapResponse> decode(const QByteArray& body) {
        const auto object = json::parseJsonObject(body);
        if (!object) {
            return std::nullopt;
        }
        json::ObjectReader reader(*object);
        BootstrapResponse decoded;
        decoded.authVersion = reader.requiredInt(QStringLiteral("authVersion"));
        decoded.installationId = reader.requiredString(QStringLiteral("installationId"));
        decoded.installationToken = reader.requiredString(QStringLiteral("installationToken"));
        decoded.creditsRemaining = reader.requiredInt(QStringLiteral("creditsRemaining"));
        decoded.creditsBonus = reader.requiredInt(QStringLiteral("creditsBonus"));
        if (!reader.ok()) {
            return std::nullopt;
        }
        return decoded;
    }
};

} // namespace

class OfficialSessionClient::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(QString officialBase, std::shared_ptr<KeychainAccessing> keychain, SendRequest send,
         FingerprintProvider fingerprint)
        : officialBaseURL(std::move(officialBase))
        , m_officialBase(officialBaseURL)
        , m_keychain(std::move(keychain))
        , m_send(std::move(send))
        , m_fingerprint(std::move(fingerprint)) {}

    const QString officialBaseURL;

    QCoro::Task<SessionResult> ensureSession(QString baseURL, bool forceNewToken) {
        const auto base = checkedBase(baseURL);
        if (!base) {
            co_return fail(RequestError{base.error()});
        }
        if (!forceNewToken) {
            if (auto session = loadSession()) {
                co_return *session;
            }
        }
        // One bootstrap for every caller that asks while it runs; a caller that gives up waiting
        // does not stop it.
        auto shared =
            m_sessionTask.run([weak = weak_from_this(), checked = base.value(), forceNewToken](
                                  std::stop_token) { return runBootstrap(weak, checked, forceNewToken); });
        co_return co_await shared;
    }

    std::optional<OfficialAuthSession> loadSession() {
        if (m_didLoadSession) {
            return m_session;
        }
        m_didLoadSession = true;
        const auto stored = read(kSessionKey);
        if (!stored.value) {
            return std::nullopt;
        }
        auto decoded = OfficialAuthSession::fromStoredText(*stored.value);
        if (!decoded || !isValidInstallationID(decoded->installationId) ||
            !isValidToken(decoded->installationToken)) {
            return std::nullopt;
        }
        if (read(kInstallationTokenKey).value != decoded->installationToken) {
            return std::nullopt;
        }
        if (decoded->creditsRemaining < 0 || decoded->creditsRemaining > 100 || decoded->creditsBonus < 0) {
            return std::nullopt;
        }
        m_session = std::move(decoded);
        return m_session;
    }

    std::optional<OfficialAuthSession> reloadSession() {
        m_didLoadSession = false;
        m_session.reset();
        return loadSession();
    }

    void invalidateSession() {
        m_session.reset();
        m_didLoadSession = true;
        [[maybe_unused]] const auto status = m_keychain->remove(kSessionKey);
    }

    QCoro::Task<ReplyResult> data(HTTPRequest request, QString baseURL, BeforeSend beforeSend,
                                  std::stop_token stop) {
        const auto base = checkedBase(baseURL);
        if (!base || !carriesToken(request.url(), m_officialBase)) {
            co_return sessionError(Kind::invalidConfiguration);
        }
        auto establishing = ensureSession(base.value(), false);
        const auto first = co_await establishing;
        if (!first) {
            co_return fail(first.error());
        }
        const QString sentToken = first.value().installationToken;
        auto sending = sendAuthorized(request, base.value(), sentToken, beforeSend, stop);
        auto reply = co_await sending;
        if (!reply || reply.value().response.statusCode != 401) {
            co_return reply;
        }
        // Only the first 401 for a token drops it; later ones join or reuse the new session.
        const bool forceNewToken = m_session && m_session->installationToken == sentToken;
        if (forceNewToken) {
            invalidateSession();
        }
        auto renewing = ensureSession(base.value(), forceNewToken);
        const auto renewed = co_await renewing;
        if (!renewed) {
            co_return fail(renewed.error());
        }
        auto resending =
            sendAuthorized(request, base.value(), renewed.value().installationToken, beforeSend, stop);
        co_return co_await resending;
    }

private:
    static QCoro::Task<SessionResult> runBootstrap(std::weak_ptr<Impl> weak, QString base,
                                                   bool forceNewToken) {
        const auto self = weak.lock();
        if (!self) {
            co_return sessionError(Kind::network);
        }
        auto bootstrapping = self->bootstrap(std::move(base), forceNewToken);
        co_return co_await bootstrapping;
    }

    Result<QString, OfficialSessionError> checkedBase(const QString& baseURL) const {
        const QString normalized = OfficialEndpoint::normalizeBaseURL(baseURL);
        const QUrl url(normalized, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 ||
            url.host().isEmpty() || normalized != officialBaseURL) {
            return fail(OfficialSessionError::of(Kind::invalidConfiguration));
        }
        return normalized;
    }

    RedirectGuard tokenGuard() const {
        return [base = m_officialBase](const QUrl& url) { return carriesToken(url, base); };
    }

    QCoro::Task<ReplyResult> sendAuthorized(HTTPRequest request, QString base, QString token,
                                            BeforeSend beforeSend, std::stop_token stop) {
        request.request.setRawHeader("X-App-Secret", QByteArray());
        KnownSecrets::add(token); // masked by value wherever a log line might carry it
        request.request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        if (beforeSend) {
            const auto hook = beforeSend();
            if (!hook) {
                co_return fail(hook.error());
            }
        }
        if (stop.stop_requested()) {
            co_return fail(RequestError{CancellationError{}});
        }
        if (!carriesToken(request.url(), m_officialBase)) {
            co_return sessionError(Kind::invalidConfiguration);
        }
        auto sending = m_send(std::move(request), tokenGuard(), stop);
        auto sent = co_await sending;
        if (sent && !cameFrom(sent.value().response, base)) {
            co_return sessionError(Kind::redirected);
        }
        co_return sent;
    }

    static bool cameFrom(const HTTPResponse& response, const QString& base) {
        return !response.url.isEmpty() && sameOrigin(response.url, QUrl(base));
    }

    QCoro::Task<SessionResult> bootstrap(QString base, bool forceNewToken) {
        const auto installationID = loadOrCreateInstallationID();
        if (!installationID) {
            co_return fail(RequestError{installationID.error()});
        }
        const auto fingerprint = loadOrCreateFingerprint();
        if (!fingerprint) {
            co_return fail(RequestError{fingerprint.error()});
        }
        const auto token = loadOrCreateInstallationToken(forceNewToken);
        if (!token) {
            co_return fail(RequestError{token.error()});
        }
        KnownSecrets::add(token.value());

        HTTPRequest request;
        request.method = "POST";
        request.request.setUrl(QUrl(base + QStringLiteral("/v2/auth/bootstrap")));
        request.request.setTransferTimeout(kBootstrapTimeoutMs);
        request.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const auto body = json::writeJson(QJsonObject{
            {QStringLiteral("installationId"), installationID.value()},
            {QStringLiteral("installationToken"), token.value()},
            {QStringLiteral("deviceFingerprint"), fingerprint.value()},
        });
        if (!body) {
            // The three values are checked ASCII; this cannot happen.
            co_return sessionError(Kind::invalidResponse);
        }
        request.body = body.value();

        auto sending = m_send(std::move(request), tokenGuard(), {});
        const auto sent = co_await sending;
        if (!sent) {
            co_return fail(sent.error());
        }
        const HTTPReply& reply = sent.value();
        if (!cameFrom(reply.response, base)) {
            co_return sessionError(Kind::redirected);
        }
        if (const auto statusError = bootstrapStatusError(reply.response)) {
            co_return fail(RequestError{*statusError});
        }
        const auto decoded = BootstrapResponse::decode(reply.body);
        if (!decoded || decoded->authVersion != kAuthVersion ||
            decoded->installationId != installationID.value() ||
            decoded->installationToken != token.value() || !isValidToken(decoded->installationToken) ||
            decoded->creditsRemaining < 0 || decoded->creditsRemaining > 100 || decoded->creditsBonus < 0) {
            co_return sessionError(Kind::invalidResponse);
        }

        const OfficialAuthSession session{installationID.value(), token.value(), decoded->creditsRemaining,
                                          decoded->creditsBonus};
        const auto storedSession = session.toStoredText();
        if (!storedSession || !saved(kInstallationIDKey, session.installationId) ||
            !saved(kInstallationTokenKey, session.installationToken) || !saved(kSessionKey, *storedSession)) {
            co_return sessionError(Kind::keychain);
        }
        m_session = session;
        m_didLoadSession = true;
        co_return session;
    }

    /// The stored identifier, or a new one when there provably is none (or what is stored is not an
    /// identifier). A store that cannot be read is an error: replacing the identity on a flaky
    /// keyring would cost the user the installation and its credits.
    /// The identity items are written only by this client, so what was read or saved once is kept:
    /// a bootstrap retried every few seconds while offline does not go back to the keyring each time.
    Result<QString, OfficialSessionError> loadOrCreateInstallationID() {
        if (m_knownInstallationID) {
            return *m_knownInstallationID;
        }
        const auto stored = read(kInstallationIDKey);
        if (stored.unreadable) {
            return fail(OfficialSessionError::of(Kind::keychain));
        }
        if (stored.value && isValidInstallationID(*stored.value)) {
            m_knownInstallationID = stored.value;
            return *stored.value;
        }
        const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        if (!savedAndKept(m_knownInstallationID, kInstallationIDKey, created)) {
            return fail(OfficialSessionError::of(Kind::keychain));
        }
        return created;
    }

    Result<QString, OfficialSessionError> loadOrCreateFingerprint() {
        if (m_knownFingerprint) {
            return *m_knownFingerprint;
        }
        const auto stored = read(kDeviceFingerprintKey);
        if (stored.unreadable) {
            return fail(OfficialSessionError::of(Kind::keychain));
        }
        if (stored.value && DeviceFingerprint::isValid(*stored.value)) {
            m_knownFingerprint = stored.value;
            return *stored.value;
        }
        const QString computed = m_fingerprint ? m_fingerprint() : QString();
        if (!DeviceFingerprint::isValid(computed) ||
            !savedAndKept(m_knownFingerprint, kDeviceFingerprintKey, computed)) {
            return fail(OfficialSessionError::of(Kind::keychain));
        }
        return computed;
    }

    /// Same rule as the identifier; a forced token replaces the stored one before it is sent.
    Result<QString, OfficialSessionError> loadOrCreateInstallationToken(bool forceNew) {
        if (!forceNew) {
            if (m_knownToken) {
                return *m_knownToken;
            }
            const auto stored = read(kInstallationTokenKey);
            if (stored.unreadable) {
                return fail(OfficialSessionError::of(Kind::keychain));
            }
            if (stored.value && isValidToken(*stored.value)) {
                m_knownToken = stored.value;
                return *stored.value;
            }
        }
        const auto created = generateToken();
        if (!created || !isValidToken(*created) ||
            !savedAndKept(m_knownToken, kInstallationTokenKey, *created)) {
            return fail(OfficialSessionError::of(Kind::keychain));
        }
        return *created;
    }

    StoredItem read(const QString& key) const {
        const KeychainRead stored = m_keychain->loadWithStatus(key);
        if (stored.status == secret_status::kSuccess) {
            return {stored.value, false};
        }
        return {std::nullopt, !stored.isNotFound()};
    }

    bool saved(const QString& key, const QString& value) const {
        return m_keychain->save(key, value) == secret_status::kSuccess;
    }

    /// Saves and, once the save has landed, keeps the value as what the keyring holds.
    bool savedAndKept(std::optional<QString>& kept, const QString& key, const QString& value) {
        kept.reset();
        if (!saved(key, value)) {
            return false;
        }
        kept = value;
        return true;
    }

    const QUrl m_officialBase;
    std::shared_ptr<KeychainAccessing> m_keychain;
    SendRequest m_send;
    FingerprintProvider m_fingerprint;
    std::optional<OfficialAuthSession> m_session;
    bool m_didLoadSession = false;
    std::optional<QString> m_knownInstallationID;
    std::optional<QString> m_knownFingerprint;
    std::optional<QString> m_knownToken;
    SingleFlight<SessionResult> m_sessionTask;
};

OfficialSessionClient::OfficialSessionClient(const QString& officialBaseURL,
                                             std::shared_ptr<KeychainAccessing> keychain,
                                             SendRequest sendRequest, FingerprintProvider fingerprintProvider)
    : m_impl(std::make_shared<Impl>(OfficialEndpoint::normalizeBaseURL(officialBaseURL), std::move(keychain),
                                    std::move(sendRequest), std::move(fingerprintProvider))) {}

OfficialSessionClient::~OfficialSessionClient() = default;

OfficialSessionClient::SendRequest OfficialSessionClient::sharedTransportSender() {
    return [](HTTPRequest request, RedirectGuard guard, std::stop_token stop) {
        return OfficialSessionTransport::shared().send(std::move(request), std::move(guard), std::move(stop));
    };
}

QCoro::Task<Result<OfficialAuthSession, RequestError>> OfficialSessionClient::ensureSession(QString baseURL) {
    const auto impl = m_impl; // the call keeps the state alive, whatever happens to this object
    auto establishing = impl->ensureSession(std::move(baseURL), false);
    co_return co_await establishing;
}

QCoro::Task<std::optional<OfficialAuthSession>> OfficialSessionClient::currentSession() {
    co_return m_impl->loadSession();
}

QCoro::Task<std::optional<OfficialAuthSession>> OfficialSessionClient::reloadCurrentSession() {
    co_return m_impl->reloadSession();
}

QCoro::Task<Result<HTTPReply, RequestError>> OfficialSessionClient::data(HTTPRequest request, QString baseURL,
                                                                         std::stop_token stop) {
    const auto impl = m_impl;
    auto sending = impl->data(std::move(request), std::move(baseURL), {}, std::move(stop));
    co_return co_await sending;
}

QCoro::Task<Result<HTTPReply, RequestError>> OfficialSessionClient::data(HTTPRequest request, QString baseURL,
                                                                         BeforeSend beforeSend,
                                                                         std::stop_token stop) {
    const auto impl = m_impl;
    auto sending = impl->data(std::move(request), std::move(baseURL), std::move(beforeSend), std::move(stop));
    co_return co_await sending;
}

void OfficialSessionClient::invalidateSession() {
    m_impl->invalidateSession();
}

const QString& OfficialSessionClient::officialBaseURL() const {
    return m_impl->officialBaseURL;
}

bool OfficialSessionClient::isValidInstallationID(QStringView text) {
    if (text.size() < 16 || text.size() > 128) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return isAsciiAlphanumeric(c) || c == u'.' || c == u'_' || c == u':' || c == u'-';
    });
}

bool OfficialSessionClient::isValidToken(QStringView text) {
    if (text.size() < 47 || text.size() > 128 || !text.startsWith(kTokenPrefix)) {
        return false;
    }
    const QStringView rest = text.mid(kTokenPrefix.size());
    return std::all_of(rest.begin(), rest.end(),
                       [](QChar c) { return isAsciiAlphanumeric(c) || c == u'-' || c == u'_'; });
}

std::optional<QString> OfficialSessionClient::generateToken() {
    const auto random = SecureRandom::bytes(32);
    if (!random) {
        return std::nullopt;
    }
    return kTokenPrefix + QString::fromLatin1(random->toBase64(QByteArray::Base64UrlEncoding |
                                                               QByteArray::OmitTrailingEquals));
}

bool OfficialSessionClient::sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443);
}

} // namespace quill
