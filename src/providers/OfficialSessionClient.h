#pragma once

#include "providers/OfficialSessionProviding.h"
#include "providers/OfficialSessionTransport.h"
#include "settings/KeychainAccessing.h"

#include <QStringView>
#include <functional>
#include <memory>

namespace quill {

/// The one object through which official requests are sent. It keeps the installation identity
/// (identifier, token, device fingerprint) and the session in the keychain, bootstraps the
/// installation once for all waiting callers, attaches the bearer token only to requests for the
/// official origin and path, and re-establishes the session once when a request is answered 401.
///
/// Main thread only; operations interleave at their waiting points like the methods of an actor.
/// Work in flight keeps the client's state alive, so the object may be destroyed at any time.
class OfficialSessionClient final : public OfficialSessionProviding {
public:
    using RedirectGuard = OfficialSessionTransport::RedirectGuard;
    /// Performs one HTTP exchange; follows a redirect only where `guard` allows.
    using SendRequest = std::function<QCoro::Task<Result<HTTPReply, RequestError>>(
        HTTPRequest request, RedirectGuard guard, std::stop_token stop)>;
    /// Computes a device fingerprint (64 lower-case hexadecimal digits).
    using FingerprintProvider = std::function<QString()>;
    /// Runs just before each send; a failure ends the call with it.
    using BeforeSend = std::function<Result<Ok, RequestError>()>;

    static inline const QString kInstallationIDKey = QStringLiteral("quillorane.auth.installationID.v3");
    static inline const QString kInstallationTokenKey =
        QStringLiteral("quillorane.auth.installationToken.v3");
    static inline const QString kDeviceFingerprintKey =
        QStringLiteral("quillorane.auth.deviceFingerprint.v3");
    static inline const QString kSessionKey = QStringLiteral("quillorane.auth.session.v3");

    /// `officialBaseURL` is kept in its normalised form (OfficialEndpoint) and is the only base
    /// accepted afterwards.
    OfficialSessionClient(const QString& officialBaseURL, std::shared_ptr<KeychainAccessing> keychain,
                          SendRequest sendRequest, FingerprintProvider fingerprintProvider);
    ~OfficialSessionClient() override;
    OfficialSessionClient(const OfficialSessionClient&) = delete;
    OfficialSessionClient& operator=(const OfficialSessionClient&) = delete;

    /// Sends through the shared OfficialSessionTransport.
    [[nodiscard]] static SendRequest sharedTransportSender();

    [[nodiscard]] QCoro::Task<Result<OfficialAuthSession, RequestError>>
    ensureSession(QString baseURL) override;
    [[nodiscard]] QCoro::Task<std::optional<OfficialAuthSession>> currentSession() override;
    [[nodiscard]] QCoro::Task<std::optional<OfficialAuthSession>> reloadCurrentSession() override;
    [[nodiscard]] QCoro::Task<Result<HTTPReply, RequestError>> data(HTTPRequest request, QString baseURL,
                                                                    std::stop_token stop = {}) override;
    /// `data` with a hook that runs before each send.
    [[nodiscard]] QCoro::Task<Result<HTTPReply, RequestError>>
    data(HTTPRequest request, QString baseURL, BeforeSend beforeSend, std::stop_token stop);
    /// Forgets the session in memory and deletes its keychain item.
    void invalidateSession();

    [[nodiscard]] const QString& officialBaseURL() const;

    /// 16–128 characters of A–Z, a–z, 0–9, ".", "_", ":", "-".
    [[nodiscard]] static bool isValidInstallationID(QStringView text);
    /// "qx2_" and then only A–Z, a–z, 0–9, "-", "_"; 47–128 characters in all.
    [[nodiscard]] static bool isValidToken(QStringView text);
    /// "qx2_" and the unpadded base64url text of 32 secure random bytes; nothing without random bytes.
    [[nodiscard]] static std::optional<QString> generateToken();
    /// Same scheme and host (without case, or both absent) and the same port, a missing one counting
    /// as 443.
    [[nodiscard]] static bool sameOrigin(const QUrl& a, const QUrl& b);

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace quill
