/*
 * Tests the path of an update offer: a signed feed is fetched over HTTP, verified against a public
 * key, compared with the running version and published by the manager. The feeds are signed here
 * with fresh key pairs and served by a small server on the same thread, so the event loop must run
 * for a check to finish. The virtual clock drives only the schedule of background checks, while
 * the network exchange takes real time. Refused and failed checks are recognised by the reasons
 * they log.
 */
#include "ui/update/UpdateManager.h"

#include "core/async/VirtualClock.h"
#include "support/CapturingLogger.h"
#include "ui/update/FeedUpdateChecker.h"
#include "ui/update/UpdateFeedVerifier.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <sodium.h>

namespace quill {
namespace {

using namespace std::chrono_literals;

// A fresh signing key pair for each instance, so two instances act as two different signers. The
// arrays get their full size first because libsodium writes the keys straight into their memory.
struct KeyPair {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');
    KeyPair() {
        // sodium_init returns 1 when the library is already initialised, which is the case from
        // the second pair on, and a negative value only on failure.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
};

const QByteArray kRelease = R"({"version":"2.1","release_page":"https://quillorane.com/releases/2.1"})";

// Answers every request on 127.0.0.1 with one fixed body and counts the requests.
class LoopbackFeed {
public:
    explicit LoopbackFeed(QByteArray body, int status = 200)
        : m_body(std::move(body))
        , m_status(status) {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        // The handlers capture this object's address, so the feed must stay where it was
        // constructed.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Answers only when the blank line that ends the request head has come in, so
                    // a head arriving in several pieces does not raise the count several times.
                    if (!socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    ++m_requests;
                    socket->write(
                        "HTTP/1.1 " + QByteArray::number(m_status) +
                        " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
                    // Qt sends the bytes still waiting to be written before it closes the
                    // connection.
                    socket->disconnectFromHost();
                });
                // Deletion is deferred because the socket is still emitting its own signal at this
                // point.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    [[nodiscard]] QUrl url() const {
        // No port is passed to listen, so the system picks a free one and the address can be built
        // only afterwards.
        return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(m_server.serverPort()));
    }
    [[nodiscard]] int requests() const { return m_requests; }

private:
    QTcpServer m_server;
    QByteArray m_body;
    int m_status;
    int m_requests = 0;
};

TEST(UpdateManagerTest, PublishesFoundVersionAndClearsItOnNone) {
    VirtualClock clock;
    test::CapturingLogger logs(clock);
    UpdateManager manager(logs.logger());
    EXPECT_FALSE(manager.updateAvailable());
    EXPECT_FALSE(manager.updateVersion());
    QSignalSpy changed(&manager, &UpdateManager::updateStateChanged);

    manager.updateFound({QStringLiteral("2.1"), QUrl(QStringLiteral("https://quillorane.com/r"))});
    EXPECT_TRUE(manager.updateAvailable());
    EXPECT_EQ(manager.updateVersion(), QStringLiteral("2.1"));
    ASSERT_EQ(logs.contexts(QStringLiteral("update available")).size(), 1);
    EXPECT_EQ(
        logs.contexts(QStringLiteral("update available"))[0].value(QStringLiteral("version")).toString(),
        QStringLiteral("2.1"));

    manager.noUpdateFound();
    EXPECT_FALSE(manager.updateAvailable());
    EXPECT_FALSE(manager.updateVersion());
    EXPECT_FALSE(manager.releasePage());
    // One signal for the version found and one for clearing it. Clearing also drops the release
    // page and logs no further "update available" line.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(logs.entries(QStringLiteral("update available")).size(), 1);
}

TEST(UpdateFeedVerifierTest, OnlyAGoodSignatureOverAValidPayloadPasses) {
    const KeyPair keys;
    const KeyPair other;
    const auto good = update_feed::verify(update_feed::sign(kRelease, keys.secretKey), keys.publicKey);
    ASSERT_TRUE(good.ok()) << good.error().toStdString();
    EXPECT_EQ(good->version, QStringLiteral("2.1"));
    EXPECT_EQ(good->releasePage, QUrl(QStringLiteral("https://quillorane.com/releases/2.1")));

    // Swaps the payload inside a signed feed and keeps the old signature. This relies on the feed
    // carrying the payload's Base64 text verbatim; if the replacement matched nothing, the feed
    // would still verify and the loop below would fail.
    QByteArray tampered = update_feed::sign(kRelease, keys.secretKey);
    tampered.replace(QByteArray(kRelease).toBase64(),
                     QByteArray(R"({"version":"9.9","release_page":"https://evil.example/x"})").toBase64());
    // Each feed is paired with the exact error it must give. The last two carry a good signature,
    // so they get past that check and are refused for their content alone.
    const std::pair<QByteArray, const char*> refused[] = {
        {update_feed::sign(kRelease, other.secretKey), "invalid signature"},
        {tampered, "invalid signature"},
        {R"({"payload":"e30="})", "feed without payload or signature"},
        {"not json", "feed is not a JSON object"},
        {update_feed::sign(R"({"version":"2.2","release_page":"http://quillorane.com/x"})", keys.secretKey),
         "payload without an https release page"},
        {update_feed::sign(R"({"release_page":"https://quillorane.com/x"})", keys.secretKey),
         "payload without a version"},
    };
    for (const auto& [feed, reason] : refused) {
        const auto result = update_feed::verify(feed, keys.publicKey);
        ASSERT_FALSE(result.ok()) << reason;
        EXPECT_EQ(result.error(), QString::fromLatin1(reason));
    }
    // Without a key even a correctly signed feed is refused, with an error of its own.
    EXPECT_EQ(update_feed::verify(update_feed::sign(kRelease, keys.secretKey), QByteArray()).error(),
              QStringLiteral("no public key"));
    // 64 hex digits make 32 bytes. A digit too few or a character that is not hex gives an empty
    // array, the same value that verification reports as no public key.
    EXPECT_EQ(update_feed::publicKeyFromHex(QString(64, QLatin1Char('a'))).size(), 32);
    EXPECT_TRUE(update_feed::publicKeyFromHex(QString(63, QLatin1Char('a'))).isEmpty());
    EXPECT_TRUE(update_feed::publicKeyFromHex(QString(64, QLatin1Char('g'))).isEmpty());
}

// Keeps "answered no" apart from "not answered yet", as found is false in both.
struct CheckRun {
    bool found = false;
    bool done = false;
};

CheckRun runUserCheck(FeedUpdateChecker& checker) {
    CheckRun run;
    checker.checkForUpdates([&run](bool found) {
        run.found = found;
        run.done = true;
    });
    // Waiting runs the event loop, which both the request and the loopback server need. The limit
    // is ten seconds of real time.
    EXPECT_TRUE(QTest::qWaitFor([&run] { return run.done; }, 10'000));
    return run;
}

TEST(FeedUpdateCheckerTest, LoopbackFeedWithGoodAndForgedSignatures) {
    VirtualClock clock;
    test::CapturingLogger logs(clock);
    QNetworkAccessManager network;
    const KeyPair keys;
    const KeyPair forger;
    UpdateManager manager(logs.logger());

    LoopbackFeed goodFeed(update_feed::sign(kRelease, keys.secretKey));
    FeedUpdateChecker good({goodFeed.url(), keys.publicKey, QStringLiteral("2.0.3")}, manager, network, clock,
                           logs.logger());
    EXPECT_TRUE(runUserCheck(good).found);
    EXPECT_TRUE(manager.updateAvailable());
    EXPECT_EQ(manager.updateVersion(), QStringLiteral("2.1"));

    // Signed by another key but checked against the same public key as before. The refusal also
    // withdraws the version that the good feed had just published.
    LoopbackFeed forgedFeed(update_feed::sign(kRelease, forger.secretKey));
    FeedUpdateChecker forged({forgedFeed.url(), keys.publicKey, QStringLiteral("2.0.3")}, manager, network,
                             clock, logs.logger());
    EXPECT_FALSE(runUserCheck(forged).found);
    EXPECT_FALSE(manager.updateAvailable());
    ASSERT_EQ(logs.contexts(QStringLiteral("update feed rejected")).size(), 1);
    EXPECT_EQ(
        logs.contexts(QStringLiteral("update feed rejected"))[0].value(QStringLiteral("reason")).toString(),
        QStringLiteral("invalid signature"));

    // The feed is valid but offers 2.1 to a running 2.1, so nothing is found; the 2.0.3 above was
    // offered the same release.
    FeedUpdateChecker current({goodFeed.url(), keys.publicKey, QStringLiteral("2.1")}, manager, network,
                              clock, logs.logger());
    EXPECT_FALSE(runUserCheck(current).found);
}

TEST(FeedUpdateCheckerTest, UnreachableOrUnconfiguredFeedIsNoUpdateWithALogLine) {
    VirtualClock clock;
    test::CapturingLogger logs(clock);
    QNetworkAccessManager network;
    const KeyPair keys;
    UpdateManager manager(logs.logger());
    // Starts with an update on offer, so that the first failed check can be seen to clear it.
    manager.updateFound({QStringLiteral("3.0"), QUrl(QStringLiteral("https://quillorane.com/r"))});

    FeedUpdateChecker unconfigured({QUrl(), QByteArray(), QStringLiteral("1.0")}, manager, network, clock,
                                   logs.logger());
    EXPECT_FALSE(runUserCheck(unconfigured).found);
    EXPECT_FALSE(manager.updateAvailable());

    LoopbackFeed missing("gone", 404);
    FeedUpdateChecker notFound({missing.url(), keys.publicKey, QStringLiteral("1.0")}, manager, network,
                               clock, logs.logger());
    EXPECT_FALSE(runUserCheck(notFound).found);

    // Refused for its scheme, although the loopback feeds are also plain http and are fetched.
    FeedUpdateChecker plainHttp(
        {QUrl(QStringLiteral("http://quillorane.com/feed.json")), keys.publicKey, QStringLiteral("1.0")},
        manager, network, clock, logs.logger());
    EXPECT_FALSE(runUserCheck(plainHttp).found);

    // The reasons come in the order of the checks: no address, a 404 answer, an address without
    // https. For the 404 only the start of the text is compared.
    const auto reasons = logs.contexts(QStringLiteral("update check failed"));
    ASSERT_EQ(reasons.size(), 3);
    EXPECT_EQ(reasons[0].value(QStringLiteral("reason")).toString(),
              QStringLiteral("no update feed in this build"));
    EXPECT_TRUE(reasons[1]
                    .value(QStringLiteral("reason"))
                    .toString()
                    .startsWith(QStringLiteral("update feed unreachable")));
    EXPECT_EQ(reasons[2].value(QStringLiteral("reason")).toString(),
              QStringLiteral("update feed address is not https"));
}

TEST(FeedUpdateCheckerTest, BackgroundChecksAtStartWhenAskedThenDaily) {
    VirtualClock clock;
    test::CapturingLogger logs(clock);
    QNetworkAccessManager network;
    const KeyPair keys;
    UpdateManager manager(logs.logger());
    LoopbackFeed feed(update_feed::sign(kRelease, keys.secretKey));
    FeedUpdateChecker checker({feed.url(), keys.publicKey, QStringLiteral("1.0")}, manager, network, clock,
                              logs.logger());

    // Without a check at the start, the first one falls due after 24 hours: none at 23, one an
    // hour later.
    checker.start(false);
    clock.advance(23h);
    EXPECT_EQ(feed.requests(), 0);
    clock.advance(1h);
    // The clock starts the check, but the answer arrives over a real socket, so this has to wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.updateAvailable(); }, 10'000));
    EXPECT_EQ(feed.requests(), 1);

    FeedUpdateChecker eager({feed.url(), keys.publicKey, QStringLiteral("1.0")}, manager, network, clock,
                            logs.logger());
    eager.start(true);
    // Started with true, the second checker asks without any clock advance, making two requests in
    // total. Waiting for isChecking to turn false lets the check end before the objects it uses
    // are destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed.requests() == 2 && !eager.isChecking(); }, 10'000));
}

} // namespace
} // namespace quill
