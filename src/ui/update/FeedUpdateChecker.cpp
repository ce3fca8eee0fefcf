/*
 * Fetches the update feed, has it verified, compares versions and reports the outcome. Daily ticks
 * and user requests both go through check(), which runs one request at a time; callers who arrive
 * meanwhile wait in a shared list. Each outcome ends in finish(), which tells the delegate first
 * and then the waiting callbacks, so a callback sees the delegate already updated.
 */
#include "ui/update/FeedUpdateChecker.h"

#include "diagnostics/Logger.h"
#include "ui/update/UpdateFeedVerifier.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>
#include <chrono>

#ifndef QUILL_UPDATE_FEED_URL
#define QUILL_UPDATE_FEED_URL ""
#endif
#ifndef QUILL_UPDATE_PUBLIC_KEY
#define QUILL_UPDATE_PUBLIC_KEY ""
#endif

namespace quill {

namespace {

constexpr auto kCheckInterval = std::chrono::hours(24);

} // namespace

FeedUpdateChecker::FeedUpdateChecker(Config config, UpdateCheckDelegate& delegate,
                                     QNetworkAccessManager& network, Clock& clock, Logger& logger)
    : m_config(std::move(config))
    , m_delegate(delegate)
    , m_network(network)
    , m_clock(clock)
    , m_logger(logger) {}

FeedUpdateChecker::~FeedUpdateChecker() {
    if (m_reply) {
        // abort() emits finished() synchronously, and that handler uses this object, so the
        // signals are cut first. Callbacks still waiting are dropped without an answer.
        m_reply->disconnect();
        m_reply->abort();
        m_reply->deleteLater();
    }
}

FeedUpdateChecker::Config FeedUpdateChecker::compiledIn(const QString& currentVersion) {
    return {QUrl(QStringLiteral(QUILL_UPDATE_FEED_URL)),
            update_feed::publicKeyFromHex(QStringLiteral(QUILL_UPDATE_PUBLIC_KEY)), currentVersion};
}

// The loopback exception compares the host literally, so http to "localhost" is refused.
bool FeedUpdateChecker::isAllowedFeedUrl(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    if (url.scheme() == QLatin1String("https")) {
        return true;
    }
    return url.scheme() == QLatin1String("http") && url.host() == QLatin1String("127.0.0.1");
}

void FeedUpdateChecker::start(bool checkNow) {
    m_daily = std::make_unique<RepeatingTimer>(m_clock, kCheckInterval, [this] { check(); });
    if (checkNow) {
        check();
    }
}

void FeedUpdateChecker::checkForUpdates(std::function<void(bool found)> finished) {
    // Queued before check(), which can finish synchronously when the configuration is refused; a
    // callback added later would miss that answer. An empty function is left out because calling
    // it would throw.
    if (finished) {
        m_waiting.push_back(std::move(finished));
    }
    check();
}

void FeedUpdateChecker::check() {
    if (m_reply) {
        return; // the running check answers everyone waiting
    }
    if (m_config.feedUrl.isEmpty() || m_config.publicKey.size() != update_feed::kPublicKeyBytes) {
        finish({}, QStringLiteral("no update feed in this build"));
        return;
    }
    if (!isAllowedFeedUrl(m_config.feedUrl)) {
        finish({}, QStringLiteral("update feed address is not https"));
        return;
    }
    QNetworkRequest request(m_config.feedUrl);
    // Redirects from https to http are refused.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setRawHeader("Accept", "application/json");
    m_reply = m_network.get(request);
    QNetworkReply* reply = m_reply;
    // Stops an oversized download early instead of buffering it all. The abort itself triggers the
    // finished handler, which reports it as a network error.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaximumFeedBytes) {
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        reply->deleteLater();
        // Cleared before finish() so that a callback may start a new check at once. The reply
        // itself is released with deleteLater() because its own signal is still being delivered.
        m_reply = nullptr;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            finish({}, QStringLiteral("update feed unreachable: %1")
                           .arg(reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                                         : QString::number(status)));
            return;
        }
        // Reading one byte past the limit tells a body of exactly 65536 bytes, which is accepted,
        // from a longer one.
        const QByteArray body = reply->read(kMaximumFeedBytes + 1);
        if (body.size() > kMaximumFeedBytes) {
            finish({}, QStringLiteral("update feed too large"));
            return;
        }
        finish(body, {});
    });
}

// An empty `failure` means that `body` holds a downloaded feed; otherwise the body is ignored.
void FeedUpdateChecker::finish(const QByteArray& body, const QString& failure) {
    if (!failure.isEmpty()) {
        m_logger.write(LogLevel::Warn, QStringLiteral("update check failed"),
                       {{QStringLiteral("reason"), failure}});
        m_delegate.noUpdateFound();
        report(false);
        return;
    }
    const auto release = update_feed::verify(body, m_config.publicKey);
    if (!release) {
        m_logger.write(LogLevel::Warn, QStringLiteral("update feed rejected"),
                       {{QStringLiteral("reason"), release.error()}});
        m_delegate.noUpdateFound();
        report(false);
        return;
    }
    const auto current = QVersionNumber::fromString(m_config.currentVersion);
    // Compares number by number, so 2.10 is newer than 2.9, where comparing text would say the
    // opposite. An equal or older release counts as no update.
    if (QVersionNumber::compare(QVersionNumber::fromString(release->version), current) <= 0) {
        m_delegate.noUpdateFound();
        report(false);
        return;
    }
    m_delegate.updateFound(*release);
    report(true);
}

void FeedUpdateChecker::report(bool found) {
    // The list is emptied before the first call, so a callback that asks for another check adds to
    // a fresh list and not to the one being walked.
    for (auto& waiting : std::exchange(m_waiting, {})) {
        waiting(found);
    }
}

} // namespace quill
