/*
 * Checks whether the official service answers, keeps the credit figures and the connection state
 * current, and hands translation calls a snapshot of the active connection. A check runs as a task
 * of its own; when its result comes back, a generation number tells whether that check is still
 * the current one. Check results, credit reports and registration share the same credit update.
 * The store may be destroyed while a coroutine waits, so a guarded pointer is looked at before
 * members are touched again.
 */
#include "core/async/Sleep.h"
#include "core/defaults/DefaultsStore.h"
#include "diagnostics/Logger.h"
#include "presets/OfficialConnectionProbe.h"
#include "presets/PresetStore.h"
#include "providers/OfficialEndpoint.h"
#include "providers/OfficialSessionProviding.h"
#include "settings/ServiceURLs.h"

#include <QPointer>
#include <algorithm>

// Connection checks and what they report: the snapshot the clients use, credits, network state and
// the official service's registration.
namespace quill {

namespace {

using namespace std::chrono_literals;
// Measured from the start of the previous check, not from its end: an unforced check 1.9 s after
// that start is skipped, one at exactly 2 s runs.
constexpr Nanoseconds kCheckDeduplicationWindow = 2s;
constexpr Nanoseconds kMinimumCheckingTime = 200ms;
QString unreadableKeyIssue() {
    return QStringLiteral("无法读取已保存的 API Key，请在设置中重试");
}
QString normalizedOfficialBase() {
    return OfficialEndpoint::normalizeBaseURL(service::officialBaseURL());
}

} // namespace

// The built-in preset takes the early return: the key map is not loaded for it and apiKey stays at
// its default. For a custom preset a problem travels in configurationIssue instead of being
// returned as an error, so that is where a caller finds it.
LLMConnectionSnapshot PresetStore::connectionSnapshot() {
    LLMConnectionSnapshot snapshot;
    if (m_activeId == APIPreset::builtInId()) {
        snapshot.presetID = m_activeId;
        snapshot.revision = 0;
        snapshot.route = ProviderAdapter::Route::official;
        snapshot.provider = LLMProvider::openai;
        snapshot.baseURL = service::officialBaseURL();
        snapshot.modelName = APIPreset::builtInPreset().modelName;
        return snapshot;
    }
    APIPreset preset;
    if (const auto active = activePreset()) {
        preset = *active;
    } else {
        preset.id = m_activeId;
    }
    // Must come before the key is read: a map that is still not loaded afterwards means the keys
    // could not be read, and that issue then takes the place of the preset's own.
    ensureKeysLoaded();
    snapshot.presetID = preset.id;
    snapshot.revision = preset.revision;
    snapshot.route = ProviderAdapter::Route::custom;
    snapshot.provider = preset.provider;
    snapshot.baseURL = preset.baseURL;
    snapshot.modelName = preset.modelName;
    snapshot.apiKey = m_keys.key(preset.id).value_or(QString());
    snapshot.configurationIssue = m_keys.isLoaded() ? preset.configurationIssue : unreadableKeyIssue();
    return snapshot;
}

// MARK: results and figures

void PresetStore::recordCustomResult(const LLMConnectionSnapshot& connection, PresetConnectionStatus status) {
    if (connection.route != ProviderAdapter::Route::custom) {
        return;
    }
    const auto* preset = storedPreset(connection.presetID);
    if (!preset) {
        return;
    }
    // A result for a preset that was saved or edited since the call started says nothing about it now.
    if (preset->revision != connection.revision || preset->baseURL != connection.baseURL ||
        preset->modelName != connection.modelName || preset->provider != connection.provider) {
        return;
    }
    const QString id = preset->id;
    setCustomConnectionStatus(id, status);
    if (m_activeId == id) {
        setConnectionStatus(status);
    }
}

void PresetStore::updateCreditsDisplay(qint64 percent, qint64 bonus) {
    const qint64 remaining = std::clamp<qint64>(percent, 0, 100);
    const qint64 clampedBonus = std::max<qint64>(0, bonus);
    // Compared before the members are overwritten. With 40 of 100 and no bonus stored, a report of
    // 40 stays silent, while one of 130 is clamped to 100 and announced; the settings are written
    // in both cases.
    const bool changed =
        m_creditsRemaining != remaining || m_creditsTotal != 100 || m_creditsBonus != clampedBonus;
    m_creditsRemaining = remaining;
    m_creditsTotal = 100;
    m_creditsBonus = clampedBonus;
    m_defaults.setInteger(m_storageKeys.creditsRemaining, remaining);
    m_defaults.setInteger(m_storageKeys.creditsTotal, 100);
    m_defaults.setInteger(m_storageKeys.creditsBonus, clampedBonus);
    if (changed) {
        Q_EMIT creditsChanged();
    }
}

void PresetStore::applyCreditReport(std::optional<qint64> remaining, std::optional<qint64> bonus,
                                    PresetConnectionStatus status) {
    if (remaining) {
        updateCreditsDisplay(*remaining, bonus.value_or(0));
    }
    setConnectionStatus(status);
}

void PresetStore::noteNetworkAvailability(bool available) {
    // An empty optional does not equal false, so the first report never counts as a recovery. The
    // reports true, false, true raise the generation once, at the last one.
    if (m_lastNetworkAvailable == false && available) {
        ++m_networkRecoveryGeneration;
        Q_EMIT networkRecoveryGenerationChanged();
    }
    m_lastNetworkAvailable = available;
}

// MARK: the official service

QCoro::Task<void> PresetStore::checkConnection(bool force, std::stop_token stop) {
    const auto active = activePreset();
    if (!active || !active->builtIn) {
        co_return;
    }
    // A valid handle means a check is under way, which is why a check that ends as the current one
    // resets it.
    if (m_checkTask.isValid()) {
        if (!force) {
            co_return;
        }
        // Raised before the cancellation, so the coroutine waiting for the old task finds a
        // different generation when it resumes and leaves the new check's state alone.
        ++m_checkGeneration;
        m_checkTask.cancel();
        m_checkTask = {};
    }
    const Nanoseconds start = m_clock.uptime();
    if (!force && m_lastCheckedPresetId == m_activeId && m_lastCheckedAt &&
        start - *m_lastCheckedAt < kCheckDeduplicationWindow) {
        co_return;
    }
    m_lastCheckedPresetId = m_activeId;
    m_lastCheckedAt = start;
    setConnectionStatus(PresetConnectionStatus::checking);
    const qint64 generation = ++m_checkGeneration;

    const QString base = normalizedOfficialBase();
    auto check = OfficialConnectionProbe::checkRequest(base);
    if (!check) {
        setConnectionStatus(PresetConnectionStatus::fail);
        co_return;
    }
    auto task = TaskHandle<ConnectionCheckResult>::spawn(
        [&session = m_officialSession, request = std::move(*check),
         base](std::stop_token taskStop) -> QCoro::Task<ConnectionCheckResult> {
            co_return co_await OfficialConnectionProbe::run(session, request, base, taskStop);
        });
    m_checkTask = task;
    QPointer<PresetStore> self(this);
    ConnectionCheckResult result;
    {
        // Abandoning the wait abandons the requests too.
        std::stop_callback cancelCheck(stop, [task]() mutable { task.cancel(); });
        // The stop callback lives just for this wait: a request made earlier cancels the task at
        // once, and one made after the block has ended no longer reaches it.
        result = co_await task;
    }
    if (!self) {
        co_return;
    }
    // Refers to the clock itself, which outlives the store, so the sleep does not depend on the
    // store still being there.
    Clock& clock = m_clock;
    // A reply after 50 ms is held back for another 150 ms; one after 200 ms or more is applied at
    // once. The sleep's own result is ignored because the stop token is examined below.
    if (const Nanoseconds elapsed = clock.uptime() - start; elapsed < kMinimumCheckingTime) {
        // Keeps the checking state visible for a moment.
        (void)co_await sleepFor(clock, kMinimumCheckingTime - elapsed, stop);
        if (!self) {
            co_return;
        }
    }
    if (stop.stop_requested()) {
        // Only the current check may clean up. Another report may have replaced the checking state
        // during the wait, and that newer state is kept.
        if (m_checkGeneration == generation) {
            ++m_checkGeneration;
            m_checkTask = {};
            if (m_connectionStatus == PresetConnectionStatus::checking) {
                setConnectionStatus(PresetConnectionStatus::unknown);
            }
        }
        co_return;
    }
    if (m_checkGeneration != generation) {
        co_return;
    }
    m_checkTask = {};
    applyCheckResult(result);
}

// Exhausted credits still give the ok state, with remaining and bonus set to 0. A good reply
// without a remaining figure leaves the stored credits as they are.
void PresetStore::applyCheckResult(const ConnectionCheckResult& result) {
    switch (result.kind) {
    case ConnectionCheckResult::Kind::ok:
        setConnectionStatus(PresetConnectionStatus::ok);
        if (result.remaining) {
            updateCreditsDisplay(*result.remaining, result.bonus.value_or(0));
        }
        break;
    case ConnectionCheckResult::Kind::exhausted:
        setConnectionStatus(PresetConnectionStatus::ok);
        updateCreditsDisplay(0, 0);
        break;
    case ConnectionCheckResult::Kind::fail:
        if (result.error) {
            m_logger.write(LogLevel::Warn, QStringLiteral("checkConnection error"),
                           {{QStringLiteral("error"), *result.error}});
        }
        setConnectionStatus(PresetConnectionStatus::fail);
        break;
    }
}

QCoro::Task<AutomaticRegistrationOutcome> PresetStore::prepareAutomaticRegistration(QString baseURL) {
    const Nanoseconds start = m_clock.uptime();
    const QString base = OfficialEndpoint::normalizeBaseURL(baseURL);
    if (base != normalizedOfficialBase()) {
        co_return logAutomaticRegistration(
            AutomaticRegistrationOutcome::failed(AutomaticRegistrationFailure::invalidConfiguration), start,
            QStringLiteral("local"));
    }
    m_logger.write(LogLevel::Info, QStringLiteral("auto-register check"),
                   {{QStringLiteral("creditsRemaining"),
                     m_creditsRemaining ? QVariant::fromValue(*m_creditsRemaining) : QVariant()}});
    QPointer<PresetStore> self(this);
    const auto session = co_await m_officialSession.ensureSession(base);
    // Worked out before the guard, as it needs no member: a caller still gets the outcome when the
    // store has gone, though nothing is stored or logged then.
    const auto outcome =
        session ? AutomaticRegistrationOutcome::ready()
                : AutomaticRegistrationOutcome::failed(automaticRegistrationFailure(session.error()));
    if (!self) {
        co_return outcome;
    }
    if (session) {
        updateCreditsDisplay(session.value().creditsRemaining, session.value().creditsBonus);
    }
    co_return logAutomaticRegistration(outcome, start, QStringLiteral("network"));
}

// Returns the outcome unchanged, so a caller can log and return in one statement. The presence of
// a failure decides the level and whether a reason is added.
AutomaticRegistrationOutcome PresetStore::logAutomaticRegistration(AutomaticRegistrationOutcome outcome,
                                                                   Nanoseconds startedAt,
                                                                   const QString& source) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.uptime() - startedAt);
    LogContext context{
        {QStringLiteral("elapsed_ms"), std::max<qint64>(0, elapsed.count())},
        {QStringLiteral("source"), source},
    };
    if (const auto failure = outcome.failure()) {
        context.insert(QStringLiteral("outcome"), QStringLiteral("failed"));
        context.insert(QStringLiteral("reason"), rawValue(*failure));
        m_logger.write(LogLevel::Warn, QStringLiteral("auto-register completed"), context);
    } else {
        context.insert(QStringLiteral("outcome"), QStringLiteral("ready"));
        m_logger.write(LogLevel::Info, QStringLiteral("auto-register completed"), context);
    }
    return outcome;
}

// Ends silently when no provider was given or the profile cannot be encoded. The encoded profile
// stays in this coroutine's frame until the upload has finished, and no member is used after the
// wait.
QCoro::Task<void> PresetStore::syncRegisteredDeviceProfile(QString baseURL, std::stop_token stop) {
    if (!m_deviceProfileProvider) {
        co_return;
    }
    const auto profile = m_deviceProfileProvider().encode();
    if (!profile) {
        co_return;
    }
    co_await m_uploader.upload(std::move(baseURL), *profile, true, stop);
}

} // namespace quill
