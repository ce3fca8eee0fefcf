/*
 * Drives `OfficialSessionClient` against a service held in memory and a virtual clock, so the
 * tests need neither network nor real waiting. The fixture joins the clock, a keychain over
 * `secrets`, and `FakeService`, which records each request on arrival and answers it 100 ms later.
 * Tests start calls with `collect()`, let them run by moving the clock in `finish()`, then compare
 * the result with the requests sent and the items stored. They follow the identity and its session
 * through bootstrap, storage, reuse, renewal after a 401 and the refusal of foreign origins.
 */
#include "providers/OfficialSessionClient.h"

#include "AsyncTestSupport.h"
#include "core/async/Sleep.h"
#include "core/async/VirtualClock.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "platform/secret/InMemorySecrets.h"
#include "settings/SystemKeychainAccessor.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace quill {
namespace {

using test::collect;
using test::Collected;
using Kind = OfficialSessionError::Kind;
using SessionResult = Result<OfficialAuthSession, RequestError>;
using ReplyResult = Result<HTTPReply, RequestError>;

const QString kBase = QStringLiteral("https://api.quillorane.test");
const QString kBootstrapPath = QStringLiteral("/v2/auth/bootstrap");
const QString kChatPath = QStringLiteral("/v1/chat/completions");

// `url` is where the reply claims to come from. Giving it another origin than the request's is how
// a test plays a redirect, since the fake service ignores the redirect guard.
HTTPReply reply(const QUrl& url, int status, QByteArray body = "{}") {
    return {std::move(body), HTTPResponse{url, status, {}}};
}

QString bearerOf(const HTTPRequest& request) {
    return QString::fromUtf8(request.request.rawHeader("Authorization")).remove(QStringLiteral("Bearer "));
}

QJsonObject bodyOf(const HTTPRequest& request) {
    return json::parseJsonObject(request.body).value_or(QJsonObject());
}

/// The hosted service in memory: the bootstrap registers the installation's token and echoes it; any
/// other request is answered 200 when its bearer token is registered and 401 otherwise. Every answer
/// takes `latency` on the virtual clock; `script` may answer first.
class FakeService {
public:
    explicit FakeService(VirtualClock& clock)
        : m_clock(clock) {}

    // The returned function holds a plain pointer to this service, so the service must outlive the
    // requests still pending. It passes that pointer and the request as parameters to a static
    // coroutine, where they live in the coroutine frame; captures of a coroutine lambda would live
    // in the function object and could be gone on resumption. The stop token is dropped, so a stop
    // does not reach a request already sent.
    OfficialSessionClient::SendRequest sender() {
        return [this](HTTPRequest request, OfficialSessionClient::RedirectGuard, std::stop_token) {
            return respond(this, std::move(request));
        };
    }

    // Matches the end of the path, so requests of a client whose base URL has a path of its own,
    // such as `/api`, are found too.
    QList<HTTPRequest> sentTo(const QString& path) const {
        QList<HTTPRequest> matching;
        for (const HTTPRequest& request : sent) {
            if (request.url().path().endsWith(path)) {
                matching.append(request);
            }
        }
        return matching;
    }

    // Asked first for each request; nullopt passes it on to the normal answer. A bootstrap
    // answered here registers no token.
    std::function<std::optional<HTTPReply>(const HTTPRequest&)> script;
    QJsonObject echoOverrides; ///< members that replace those of the bootstrap echo
    QStringList echoRemovals;  ///< members left out of the bootstrap echo
    // The token registered for each installation identifier. A new bootstrap for the same
    // identifier replaces it, so the old token gets 401 from then on.
    std::map<QString, QString> tokens;
    QList<HTTPRequest> sent;

private:
    static QCoro::Task<ReplyResult> respond(FakeService* self, HTTPRequest request) {
        // Logged before the wait but answered after it, so the answer goes by the script and
        // tokens as they stand when the 100 ms are over.
        self->sent.append(request);
        auto waiting = sleepFor(self->m_clock, 100ms);
        co_await waiting;
        co_return self->answer(request);
    }

    HTTPReply answer(const HTTPRequest& request) {
        if (script) {
            if (auto scripted = script(request)) {
                return *scripted;
            }
        }
        if (request.url().path().endsWith(kBootstrapPath)) {
            const QJsonObject sentBody = bodyOf(request);
            const QString id = sentBody.value(QStringLiteral("installationId")).toString();
            // Registered before the echo is altered, so the service knows the token even when the
            // client must refuse the reply.
            tokens[id] = sentBody.value(QStringLiteral("installationToken")).toString();
            QJsonObject echo{{"authVersion", 2},
                             {"installationId", id},
                             {"installationToken", tokens[id]},
                             {"creditsRemaining", 80},
                             {"creditsBonus", 5}};
            for (auto it = echoOverrides.begin(); it != echoOverrides.end(); ++it) {
                echo.insert(it.key(), *it);
            }
            for (const QString& key : echoRemovals) {
                echo.remove(key);
            }
            return reply(request.url(), 200, json::writeJson(echo).value());
        }
        const QString token = bearerOf(request);
        const bool known =
            std::any_of(tokens.begin(), tokens.end(), [&](const auto& t) { return t.second == token; });
        return reply(request.url(), known ? 200 : 401);
    }

    VirtualClock& m_clock;
};

class OfficialSessionClientTest : public testing::Test {
protected:
    /// A client over the fake service and the in-memory keychain.
    std::unique_ptr<OfficialSessionClient> makeClient(const QString& base = kBase) {
        // Takes `keychain` as it is now: a test that swaps the store has to rebuild `keychain` and
        // then the client, in that order, or the client goes on with the old one. The fingerprint
        // is read through `this` when the client asks for it.
        return std::make_unique<OfficialSessionClient>(base, keychain, service.sender(),
                                                       [this] { return fingerprint; });
    }

    template <typename T> T finish(const Collected<T>& pending) {
        // Ten virtual seconds cover the longest chain: a first bootstrap, a chat refused with 401,
        // a second bootstrap and the resend take 4 × 100 ms. Calls started together all run on in
        // the first `finish()`.
        clock.advance(10s);
        EXPECT_TRUE(pending->has_value()) << "still waiting";
        return pending->value();
    }

    SessionResult establish() { return finish(collect(client->ensureSession(kBase))); }

    ReplyResult send(const QString& url = kBase + kChatPath) {
        return finish(collect(client->data(chat(url), kBase)));
    }

    static HTTPRequest chat(const QString& url = kBase + kChatPath) {
        HTTPRequest request;
        request.method = "POST";
        request.request.setUrl(QUrl(url));
        // Put in so that tests can see the client take it out before sending.
        request.request.setRawHeader("X-App-Secret", "legacy");
        request.body = "{}";
        return request;
    }

    // Reads with `peek()`, which still answers while a read fault is set, and keeps a missing item
    // apart from an empty one.
    std::optional<QString> stored(const QString& key) const {
        const auto data = secrets->peek(key);
        return data ? std::optional(QString::fromUtf8(*data)) : std::nullopt;
    }

    // Declaration order matters from here on: the accessor needs `secrets`, the service needs
    // `clock`, and `makeClient()` uses the keychain and the service, so `client` comes last and is
    // destroyed first.
    VirtualClock clock;
    std::shared_ptr<secret::InMemorySecrets> secrets = std::make_shared<secret::InMemorySecrets>();
    std::shared_ptr<KeychainAccessing> keychain = std::make_shared<SystemKeychainAccessor>(*secrets);
    FakeService service{clock};
    QString fingerprint = QString(64, u'f');
    std::unique_ptr<OfficialSessionClient> client = makeClient();
};

// The result must be a failure. `std::get` throws when the error is of another type, such as
// `CancellationError`, so an unexpected one fails the test.
OfficialSessionError errorOf(const SessionResult& result) {
    return std::get<OfficialSessionError>(result.error());
}
OfficialSessionError errorOf(const ReplyResult& result) {
    return std::get<OfficialSessionError>(result.error());
}

TEST_F(OfficialSessionClientTest, ConcurrentCallersShareOneBootstrapWhoseSessionIsKept) {
    // Both calls start before the clock moves, so the second arrives while the bootstrap of the
    // first is still unanswered and has to join it.
    auto first = collect(client->ensureSession(kBase));
    auto second = collect(client->ensureSession(kBase));
    const SessionResult a = finish(first);
    const SessionResult b = finish(second);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(a.value(), b.value());

    const auto bootstraps = service.sentTo(kBootstrapPath);
    ASSERT_EQ(bootstraps.size(), 1);
    const HTTPRequest& sent = bootstraps[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url(), QUrl(kBase + kBootstrapPath));
    EXPECT_EQ(sent.request.header(QNetworkRequest::ContentTypeHeader).toString(),
              QStringLiteral("application/json"));
    EXPECT_EQ(sent.request.transferTimeout(), 7000);
    const QJsonObject body = bodyOf(sent);
    // `QJsonObject::keys()` is sorted, so this compares the whole set of members: nothing else may
    // go out with the bootstrap.
    EXPECT_EQ(body.keys(), (QStringList{"deviceFingerprint", "installationId", "installationToken"}));
    EXPECT_EQ(body.value("deviceFingerprint").toString(), fingerprint);

    const OfficialAuthSession& session = a.value();
    EXPECT_EQ(session.installationId, body.value("installationId").toString());
    EXPECT_EQ(session.installationId.size(), 36);
    EXPECT_EQ(session.installationId, session.installationId.toUpper());
    EXPECT_TRUE(OfficialSessionClient::isValidToken(session.installationToken));
    EXPECT_EQ(session.creditsRemaining, 80);
    EXPECT_EQ(session.creditsBonus, 5);
    EXPECT_EQ(stored(OfficialSessionClient::kInstallationIDKey), session.installationId);
    EXPECT_EQ(stored(OfficialSessionClient::kInstallationTokenKey), session.installationToken);
    EXPECT_EQ(stored(OfficialSessionClient::kDeviceFingerprintKey), fingerprint);
    EXPECT_EQ(OfficialAuthSession::fromStoredText(*stored(OfficialSessionClient::kSessionKey)), session);

    // Afterwards the session comes from memory, and a new process finds it in the keychain.
    EXPECT_TRUE(establish().ok());
    EXPECT_EQ(service.sent.size(), 1);
    auto restarted = makeClient();
    EXPECT_EQ(finish(collect(restarted->currentSession())), session);
}

TEST_F(OfficialSessionClientTest, ABootstrapReplyThatIsNotTheEchoAskedForIsRefused) {
    struct Case {
        const char* name;
        QJsonObject overrides;
        QStringList removals = {};
    };
    // 4 + 43 = 47 characters, the length of a generated token, so the row is not refused for its
    // length.
    const QString otherToken = QStringLiteral("qx2_") + QString(43, u'Z');
    const std::vector<Case> cases{
        {"auth version 1", {{"authVersion", 1}}},
        {"another token", {{"installationToken", otherToken}}},
        {"another identifier", {{"installationId", "0123456789ABCDEF-other"}}},
        {"remaining over 100", {{"creditsRemaining", 101}}},
        {"negative bonus", {{"creditsBonus", -1}}},
        {"remaining as text", {{"creditsRemaining", "80"}}},
        {"bonus missing", {}, {"creditsBonus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store and a new client drop both the stored and the remembered identity; otherwise
        // later rows would reuse that of the first.
        secrets = std::make_shared<secret::InMemorySecrets>();
        keychain = std::make_shared<SystemKeychainAccessor>(*secrets);
        client = makeClient();
        service.sent.clear();
        service.echoOverrides = c.overrides;
        service.echoRemovals = c.removals;

        const SessionResult refused = establish();
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(errorOf(refused), OfficialSessionError::of(Kind::invalidResponse));
        // Only the session is withheld: the identifier and token are in the store although no
        // reply has been accepted yet.
        EXPECT_FALSE(stored(OfficialSessionClient::kSessionKey).has_value());
        const auto id = stored(OfficialSessionClient::kInstallationIDKey);
        const auto token = stored(OfficialSessionClient::kInstallationTokenKey);
        ASSERT_TRUE(id && token);

        // The identity generated for it is kept and sent again.
        service.echoOverrides = {};
        service.echoRemovals = {};
        ASSERT_TRUE(establish().ok());
        const QJsonObject again = bodyOf(service.sentTo(kBootstrapPath).last());
        EXPECT_EQ(again.value("installationId").toString(), *id);
        EXPECT_EQ(again.value("installationToken").toString(), *token);
    }
}

TEST_F(OfficialSessionClientTest, BootstrapStatusesMapToSessionErrors) {
    // A 302 counts as a plain server error here because the reply still carries the request's own
    // URL; `redirected` is for a reply from another origin. Statuses without a kind of their own
    // keep their number in the error.
    const std::vector<std::pair<int, OfficialSessionError>> cases{
        {401, OfficialSessionError::of(Kind::unauthorized)},
        {403, OfficialSessionError::of(Kind::unauthorized)},
        {402, OfficialSessionError::of(Kind::installationRefused)},
        {409, OfficialSessionError::of(Kind::installationRefused)},
        {429, OfficialSessionError::of(Kind::rateLimited)},
        {500, OfficialSessionError::server(500)},
        {302, OfficialSessionError::server(302)},
    };
    for (const auto& [status, expected] : cases) {
        SCOPED_TRACE(status);
        // This answers the bootstrap itself. No session comes of it, so one client serves every
        // row and each `establish()` sends again. `status` is copied because the stored script
        // outlives the loop's binding.
        service.script = [status = status](const HTTPRequest& request) {
            return std::optional(reply(request.url(), status));
        };
        const SessionResult result = establish();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(errorOf(result), expected);
    }
    service.script = [](const HTTPRequest& request) {
        return std::optional(HTTPReply{"{}", HTTPResponse{request.url(), std::nullopt, {}}});
    };
    EXPECT_EQ(errorOf(establish()), OfficialSessionError::of(Kind::invalidResponse));
    EXPECT_FALSE(stored(OfficialSessionClient::kSessionKey).has_value());
}

TEST_F(OfficialSessionClientTest, A401IsFollowedByOneForcedBootstrapAndOneResend) {
    const auto first = establish();
    ASSERT_TRUE(first.ok());
    service.tokens.clear(); // the service no longer knows the installation's token

    // Three requests follow: the chat with the old token gets 401, a bootstrap sends the same
    // identifier with a new token, and the chat goes out again with that one.
    const ReplyResult result = send();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().response.statusCode, 200);

    const auto chats = service.sentTo(kChatPath);
    ASSERT_EQ(chats.size(), 2);
    const QString renewed = *stored(OfficialSessionClient::kInstallationTokenKey);
    EXPECT_EQ(bearerOf(chats[0]), first.value().installationToken);
    EXPECT_EQ(bearerOf(chats[1]), renewed);
    EXPECT_NE(renewed, first.value().installationToken);
    for (const HTTPRequest& chatRequest : chats) {
        EXPECT_FALSE(chatRequest.request.hasRawHeader("X-App-Secret"));
    }
    const auto bootstraps = service.sentTo(kBootstrapPath);
    ASSERT_EQ(bootstraps.size(), 2);
    EXPECT_EQ(bodyOf(bootstraps[1]).value("installationId").toString(), first.value().installationId);
    // The token is stored twice, as its own item and inside the session text. Both must move to
    // the new value, since a stored session that disagrees with the token item is not used after a
    // restart.
    EXPECT_EQ(
        OfficialAuthSession::fromStoredText(*stored(OfficialSessionClient::kSessionKey))->installationToken,
        renewed);
}

TEST_F(OfficialSessionClientTest, ASecond401GoesBackToTheCaller) {
    const auto first = establish();
    ASSERT_TRUE(first.ok());
    service.script = [](const HTTPRequest& request) -> std::optional<HTTPReply> {
        if (request.url().path() == kChatPath) {
            return reply(request.url(), 401);
        }
        return std::nullopt;
    };
    const ReplyResult result = send();
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().response.statusCode, 401);
    // The resend gets a 401 as well, and the counts stay at two: one renewal per call, with no
    // loop while the service keeps refusing.
    EXPECT_EQ(service.sentTo(kChatPath).size(), 2);
    EXPECT_EQ(service.sentTo(kBootstrapPath).size(), 2);
    // The session dropped by the first 401 is gone; the keychain holds the one bootstrapped after it.
    const auto kept = OfficialAuthSession::fromStoredText(*stored(OfficialSessionClient::kSessionKey));
    ASSERT_TRUE(kept.has_value());
    EXPECT_NE(kept->installationToken, first.value().installationToken);
}

TEST_F(OfficialSessionClientTest, Concurrent401sForOneTokenForceOneNewToken) {
    ASSERT_TRUE(establish().ok());
    service.tokens.clear();
    // Both chats carry the old token and get their 401 at the same virtual time. If each forced
    // its own bootstrap, the second would replace the token the first had just registered, and a
    // resend with that token could be refused. So there are four chats but only one bootstrap
    // beyond that of `establish()`.
    auto a = collect(client->data(chat(), kBase));
    auto b = collect(client->data(chat(), kBase));
    const ReplyResult first = finish(a);
    const ReplyResult second = finish(b);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first.value().response.statusCode, 200);
    EXPECT_EQ(second.value().response.statusCode, 200);
    EXPECT_EQ(service.sentTo(kBootstrapPath).size(), 2);
    const auto chats = service.sentTo(kChatPath);
    ASSERT_EQ(chats.size(), 4);
    const QString renewed = *stored(OfficialSessionClient::kInstallationTokenKey);
    EXPECT_EQ(bearerOf(chats[2]), renewed);
    EXPECT_EQ(bearerOf(chats[3]), renewed);
}

TEST_F(OfficialSessionClientTest, AReplyFromAnotherOriginIsRedirected) {
    const QUrl elsewhere(QStringLiteral("https://elsewhere.example/v1/chat/completions"));
    service.script = [&](const HTTPRequest& request) -> std::optional<HTTPReply> {
        if (request.url().path() == kChatPath) {
            return reply(elsewhere, 200);
        }
        return std::nullopt;
    };
    EXPECT_EQ(errorOf(send()), OfficialSessionError::of(Kind::redirected));

    // The send above bootstrapped normally and left a session behind. With an empty store and a
    // new client the bootstrap has to go out again, and this time it is the one that meets the
    // foreign origin.
    auto fresh = std::make_shared<secret::InMemorySecrets>();
    keychain = std::make_shared<SystemKeychainAccessor>(*fresh);
    client = makeClient();
    service.script = [&](const HTTPRequest&) { return std::optional(reply(elsewhere, 200)); };
    EXPECT_EQ(errorOf(establish()), OfficialSessionError::of(Kind::redirected));
    EXPECT_FALSE(fresh->peek(OfficialSessionClient::kSessionKey).has_value());
}

TEST_F(OfficialSessionClientTest, OnlyTheOfficialBaseURLIsAccepted) {
    // A wrong scheme, a host in other letter case, and a host that only begins with the official
    // name. Host case counts here, but known suffixes are dropped before the comparison, which is
    // why the last call, with a chat path and slash at its end, is accepted.
    for (const QString& base :
         {QStringLiteral("http://api.quillorane.test"), QStringLiteral("https://API.quillorane.test"),
          QStringLiteral("https://api.quillorane.test.evil.example")}) {
        SCOPED_TRACE(base.toStdString());
        EXPECT_EQ(errorOf(finish(collect(client->ensureSession(base)))),
                  OfficialSessionError::of(Kind::invalidConfiguration));
    }
    EXPECT_TRUE(service.sent.isEmpty());
    EXPECT_TRUE(finish(collect(client->ensureSession(kBase + QStringLiteral("/v1/chat/completions/")))).ok());
}

TEST_F(OfficialSessionClientTest, TheTokenGoesOnlyToTheOfficialOriginAndPath) {
    client = makeClient(kBase + QStringLiteral("/api"));
    const QString base = kBase + QStringLiteral("/api");
    // Host, scheme, port and path are each wrong in turn; then a dot segment leaves `/api`, and a
    // name merely starts with it. A plain prefix test on the text would let those last two
    // through.
    for (const QString& url : {QStringLiteral("https://evil.example/api/v1/chat/completions"),
                               QStringLiteral("http://api.quillorane.test/api/v1/x"),
                               QStringLiteral("https://api.quillorane.test:8443/api/v1/x"),
                               QStringLiteral("https://api.quillorane.test/other"),
                               QStringLiteral("https://api.quillorane.test/api/../other"),
                               QStringLiteral("https://api.quillorane.test/apix")}) {
        SCOPED_TRACE(url.toStdString());
        const ReplyResult result = finish(collect(client->data(chat(url), base)));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(errorOf(result), OfficialSessionError::of(Kind::invalidConfiguration));
    }
    // Not even a bootstrap went out, so the URL is judged before a session is sought.
    EXPECT_TRUE(service.sent.isEmpty());
    const ReplyResult accepted = finish(collect(client->data(chat(base + kChatPath), base)));
    ASSERT_TRUE(accepted.ok());
    EXPECT_EQ(accepted.value().response.statusCode, 200);
}

TEST_F(OfficialSessionClientTest, AnUnreadableKeychainNeverReplacesTheIdentity) {
    const QByteArray id = "A1B2C3D4-0000-4000-8000-00000000CAFE";
    const QByteArray token = "qx2_" + QByteArray(43, 'k');
    secrets->put(OfficialSessionClient::kInstallationIDKey, id);
    secrets->put(OfficialSessionClient::kInstallationTokenKey, token);
    // A failed read must not be taken for a missing identity. Generating a new pair would
    // overwrite the stored one, and the service would see another installation, so the client has
    // to stop with `keychain` before sending anything.
    secrets->setFault(secret::InMemorySecrets::Operation::Read, secret_status::kInteractionNotAllowed);

    EXPECT_EQ(errorOf(establish()), OfficialSessionError::of(Kind::keychain));
    EXPECT_TRUE(service.sent.isEmpty());
    EXPECT_EQ(secrets->peek(OfficialSessionClient::kInstallationIDKey), id);
    EXPECT_EQ(secrets->peek(OfficialSessionClient::kInstallationTokenKey), token);

    secrets->setFault(secret::InMemorySecrets::Operation::Read, secret_status::kSuccess);
    const SessionResult recovered = establish();
    ASSERT_TRUE(recovered.ok());
    EXPECT_EQ(recovered.value().installationId, QString::fromLatin1(id));
    EXPECT_EQ(recovered.value().installationToken, QString::fromLatin1(token));
}

TEST_F(OfficialSessionClientTest, RetriedBootstrapsReadTheIdentityOnceAndSendTheSameOne) {
    const QByteArray id = "A1B2C3D4-0000-4000-8000-00000000CAFE";
    const QByteArray token = "qx2_" + QByteArray(43, 'k');
    secrets->put(OfficialSessionClient::kInstallationIDKey, id);
    secrets->put(OfficialSessionClient::kInstallationTokenKey, token);
    service.script = [](const HTTPRequest& request) { return std::optional(reply(request.url(), 503)); };

    EXPECT_EQ(errorOf(establish()), OfficialSessionError::server(503));
    // The count after one failed attempt is the mark: two more attempts must not raise it, so the
    // identity read first stays in memory although no bootstrap has succeeded.
    const int readsOfFirstAttempt = secrets->readCount();
    EXPECT_EQ(errorOf(establish()), OfficialSessionError::server(503));
    EXPECT_EQ(errorOf(establish()), OfficialSessionError::server(503));
    EXPECT_EQ(secrets->readCount(), readsOfFirstAttempt);

    service.script = nullptr;
    const SessionResult registered = establish();
    ASSERT_TRUE(registered.ok());
    const auto bootstraps = service.sentTo(kBootstrapPath);
    ASSERT_EQ(bootstraps.size(), 4);
    for (const HTTPRequest& sent : bootstraps) {
        EXPECT_EQ(bodyOf(sent).value(QStringLiteral("installationId")).toString(), QString::fromLatin1(id));
        EXPECT_EQ(bodyOf(sent).value(QStringLiteral("installationToken")).toString(),
                  QString::fromLatin1(token));
        EXPECT_EQ(bodyOf(sent).value(QStringLiteral("deviceFingerprint")).toString(), fingerprint);
    }
    EXPECT_EQ(stored(OfficialSessionClient::kDeviceFingerprintKey), fingerprint);
}

TEST_F(OfficialSessionClientTest, AStoredSessionCountsOnlyWhenItIsConsistent) {
    const OfficialAuthSession session{QStringLiteral("A1B2C3D4-0000-4000-8000-00000000CAFE"),
                                      QStringLiteral("qx2_") + QString(43, u'k'), 60, 2};
    struct Case {
        const char* name;
        QByteArray item;
        QByteArray tokenItem;
        bool used;
    };
    OfficialAuthSession tooMuch = session;
    tooMuch.creditsRemaining = 101;
    const QByteArray token = session.installationToken.toUtf8();
    const std::vector<Case> cases{
        {"consistent", session.toStoredText()->toUtf8(), token, true},
        {"token item differs", session.toStoredText()->toUtf8(), "qx2_" + QByteArray(43, 'x'), false},
        {"remaining 101", tooMuch.toStoredText()->toUtf8(), token, false},
        {"not base64", "%%%not-base64%%%", token, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        secrets = std::make_shared<secret::InMemorySecrets>();
        keychain = std::make_shared<SystemKeychainAccessor>(*secrets);
        secrets->put(OfficialSessionClient::kSessionKey, c.item);
        // The session's own token has to agree with this item. No row stores the identifier item,
        // and the consistent row is used all the same, so that item is not required.
        secrets->put(OfficialSessionClient::kInstallationTokenKey, c.tokenItem);
        client = makeClient();
        const auto current = finish(collect(client->currentSession()));
        EXPECT_EQ(current.has_value(), c.used);
        // `currentSession()` only looks: a stored session it cannot use does not lead to a
        // bootstrap.
        EXPECT_TRUE(service.sent.isEmpty());
    }
}

TEST_F(OfficialSessionClientTest, ACancelledCallerSendsNothingOfItsOwn) {
    std::stop_source stop;
    stop.request_stop();
    // Stop is requested before the call, so the chat is not sent even once the session is there.
    // The error is a `CancellationError`, not an `OfficialSessionError`, so `errorOf()` could not
    // read it.
    const ReplyResult result = finish(collect(client->data(chat(), kBase, stop.get_token())));
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(std::holds_alternative<CancellationError>(result.error()));
    EXPECT_EQ(service.sentTo(kBootstrapPath).size(), 1); // the session it needed was still established
    EXPECT_TRUE(service.sentTo(kChatPath).isEmpty());
}

TEST_F(OfficialSessionClientTest, TheStateOutlivesAClientReleasedMidBootstrap) {
    auto pending = collect(client->ensureSession(kBase));
    // The bootstrap is waiting on the clock at this point and resumes inside `finish()`, after the
    // client object is gone. What it uses after the wait must therefore not be reached through
    // that object.
    client.reset();
    const SessionResult result = finish(pending);
    EXPECT_TRUE(result.ok());
}

TEST(OfficialSessionTokens, AreQx2AndUnpaddedBase64UrlOf32Bytes) {
    const auto token = OfficialSessionClient::generateToken();
    ASSERT_TRUE(token.has_value());
    // 32 bytes are 256 bits, which at 6 bits a character take 43 characters without padding; the 4
    // of `qx2_` make 47. The 42-character body tried below is one short.
    EXPECT_EQ(token->size(), 47);
    EXPECT_TRUE(token->startsWith(QStringLiteral("qx2_")));
    EXPECT_FALSE(token->contains(u'+') || token->contains(u'/') || token->contains(u'='));
    EXPECT_TRUE(OfficialSessionClient::isValidToken(*token));
    EXPECT_NE(token, OfficialSessionClient::generateToken());
    EXPECT_FALSE(OfficialSessionClient::isValidToken(QStringLiteral("qx2_") + QString(42, u'a')));
    EXPECT_FALSE(OfficialSessionClient::isValidToken(QStringLiteral("qx1_") + QString(43, u'a')));
    // Validity is wider than what the client generates: lower case, `.`, `_`, `:` and `-` pass at
    // 17 characters, while the 5 of the next line are refused.
    EXPECT_TRUE(OfficialSessionClient::isValidInstallationID(QStringLiteral("abc.def_ghi:jk-lm")));
    EXPECT_FALSE(OfficialSessionClient::isValidInstallationID(QStringLiteral("short")));
}

} // namespace
} // namespace quill
