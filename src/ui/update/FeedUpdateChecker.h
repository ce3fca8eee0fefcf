#pragma once

#include "core/async/Clock.h"
#include "ui/update/UpdateCheckDelegate.h"
#include "ui/update/UpdateChecker.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace quill {

class Logger;

/// Checks a signed JSON feed over HTTPS (plain HTTP only to the loopback address) for a release newer
/// than the running version. A feed that cannot be fetched or read, a missing or invalid signature,
/// or a build without a feed address or key is "no update" plus a log line.
class FeedUpdateChecker final : public UpdateChecker {
public:
    struct Config {
        QUrl feedUrl;
        /// Ed25519 public key, 32 bytes.
        QByteArray publicKey;
        QString currentVersion;
    };

    static constexpr int kMaximumFeedBytes = 64 * 1024;
    static constexpr int kTransferTimeoutMs = 30'000;

    FeedUpdateChecker(Config config, UpdateCheckDelegate& delegate, QNetworkAccessManager& network,
                      Clock& clock, Logger& logger);
    ~FeedUpdateChecker() override;
    FeedUpdateChecker(const FeedUpdateChecker&) = delete;
    FeedUpdateChecker& operator=(const FeedUpdateChecker&) = delete;

    /// The feed address and key this build was made with (both empty when it was made without).
    [[nodiscard]] static Config compiledIn(const QString& currentVersion);
    /// Whether a feed address may be fetched: https, or http to 127.0.0.1.
    [[nodiscard]] static bool isAllowedFeedUrl(const QUrl& url);

    void start(bool checkNow) override;
    void checkForUpdates(std::function<void(bool found)> finished) override;

    [[nodiscard]] bool isChecking() const { return m_reply != nullptr; }

private:
    void check();
    void finish(const QByteArray& body, const QString& failure);
    void report(bool found);

    Config m_config;
    UpdateCheckDelegate& m_delegate;
    QNetworkAccessManager& m_network;
    Clock& m_clock;
    Logger& m_logger;
    std::unique_ptr<RepeatingTimer> m_daily;
    QPointer<QNetworkReply> m_reply;
    std::vector<std::function<void(bool)>> m_waiting;
};

} // namespace quill
