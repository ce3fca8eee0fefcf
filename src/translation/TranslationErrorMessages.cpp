/*
 * Maps three kinds of failure, namely HTTP statuses, official session errors and Qt network
 * errors, to fixed user-facing texts. The functions are pure lookups without shared state, and
 * each has a fallback text for values it does not single out.
 */
#include "translation/TranslationErrorMessages.h"

#include "translation/TranslationErrorText.h"

namespace quill::TranslationErrorMessages {

using namespace TranslationErrorText;

QString httpErrorMessage(int statusCode) {
    if (statusCode == 400) {
        return kBadRequest;
    }
    if (statusCode == 401 || statusCode == 403) {
        return kInvalidAPIKey;
    }
    if (statusCode == 429) {
        return kTooManyRequests;
    }
    // 500 and 599 are both inside the range; 404 or 600 falls through to kOtherStatus.
    if (statusCode >= 500 && statusCode <= 599) {
        return kServerError;
    }
    if (statusCode == 0) {
        return kNoNetwork;
    }
    return kOtherStatus;
}

QString officialSessionErrorMessage(const OfficialSessionError& error) {
    using Kind = OfficialSessionError::Kind;
    // Has no default label, so a compiler with switch warnings on can point out a newly added
    // kind. Kinds that break share the general text after the switch.
    switch (error.kind) {
    case Kind::cancelled:
        return kCancelled;
    case Kind::unauthorized:
    case Kind::installationRefused:
        return kOfficialSessionExpired;
    case Kind::rateLimited:
        return kOfficialRateLimited;
    case Kind::timedOut:
        return kConnectionTimedOut;
    case Kind::offline:
        return kNetworkLost;
    case Kind::cannotConnect:
        return kCannotReachServer;
    case Kind::redirected:
        return kOfficialRedirected;
    case Kind::server:
    case Kind::invalidConfiguration:
    case Kind::invalidResponse:
    case Kind::network:
    case Kind::keychain:
        break;
    }
    return kOfficialUnavailable;
}

QString transportErrorMessage(QNetworkReply::NetworkError code) {
    switch (code) {
    // Qt gives this code to a reply ended by abort(), whatever led to the abort.
    case QNetworkReply::OperationCanceledError:
        return kCancelled;
    case QNetworkReply::TimeoutError:
        return kConnectionTimedOut;
    // No usable network, or the connection dropped while the reply was on its way.
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::RemoteHostClosedError:
        return kNetworkLost;
    // An unknown host and a refused connection both point at the configured address, so this text
    // names the Base URL, unlike the session table's kCannotReachServer.
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
        return kCannotReachBaseURL;
    // NoError would land here too, so call this only for a request that failed. A failed TLS
    // handshake is one example of a code that gets this text.
    default:
        return kOtherFailure;
    }
}

} // namespace quill::TranslationErrorMessages
