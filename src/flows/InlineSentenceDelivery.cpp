#include "flows/InlineSentenceDelivery.h"

#include "core/async/Sleep.h"
#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "flows/SentenceCaptureHooks.h"
#include "flows/SentenceTargetChecks.h"
#include "input/AccessibilityReader.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ToastController.h"

namespace quill {

namespace {
constexpr int kHandOverChecks = 3;
constexpr int kReadBackAttempts = 3;
constexpr auto kReadBackInterval = std::chrono::milliseconds(60);
// At most, for the desktop to send keys posted before the read-back began.
constexpr Nanoseconds kKeysGoingOutWait = std::chrono::seconds(20);
} // namespace

InlineSentenceDelivery::InlineSentenceDelivery(const SentenceCommandServices& services,
                                               std::shared_ptr<SentenceTargetChecks> checks)
    : m_services(services)
    , m_checks(std::move(checks)) {}

QCoro::Task<InlineSentenceDeliveryResult>
InlineSentenceDelivery::deliver(QString result, SentenceCommandRequest request,
                                std::function<void()> onFirstOutputCharacter, std::stop_token stop) {
    using Result = InlineSentenceDeliveryResult;
    if (!m_checks->leaseIsCurrent(request)) {
        co_return Result::stopLoadingThenFallback;
    }
    auto& engine = m_services.engine;
    const auto& delivery = request.delivery;
    ReplaceEngine::ReplaceRequest replacement;
    replacement.sentenceExclusive = true;
    replacement.validating = m_checks->focusCheck(request);
    replacement.transport = request.token.syntheticTextTransport;
    replacement.onFirstOutputCharacter = std::move(onFirstOutputCharacter);
    // One check, then the sentence's backspaces together: a check per backspace, to a field busy with
    // the previous one, cost more than the deletion itself.
    replacement.deleteInOneBurst = true;

    switch (delivery.kind()) {
    case SentenceCommandDelivery::Kind::accessibility: {
        auto check = m_checks->fieldCheck(request);
        if (!co_await engine.stopAndEraseLoading(kHandOverChecks, std::move(check))) {
            co_return Result::fallbackToClipboard;
        }
        const auto edit = delivery.target().suffixReplacement(result, request.additionalDeleteCount);
        replacement.deleteCount = edit.deleteCount;
        replacement.newToken = edit.text;
        if (!co_await engine.replaceAndWait(std::move(replacement))) {
            co_return Result::stopLoadingThenFallback;
        }
        const QString expected = result + QLatin1Char(' ');
        if (co_await replacementSettled(request, expected, stop)) {
            co_return Result::delivered;
        }
        if (co_await repair(request, expected, stop)) {
            co_return Result::delivered;
        }
        m_services.logger.write(LogLevel::Info, QStringLiteral("[inline-validation] rejected"),
                                {{QStringLiteral("phase"), QStringLiteral("replacement_postcondition")},
                                 {QStringLiteral("reason"), QStringLiteral("final_text_mismatch")},
                                 {QStringLiteral("source"), delivery.sourceName()}});
        co_return Result::stopLoadingThenFallback;
    }
    case SentenceCommandDelivery::Kind::monitoredTyping: {
        if (!m_checks->focusMatches(request)) {
            co_return Result::fallbackToClipboard;
        }
        m_services.toasts.dismiss(); // the progress toast
        const auto edit = delivery.target().suffixReplacement(result, 0);
        replacement.deleteCount = edit.deleteCount;
        replacement.newToken = edit.text;
        // Nothing can be read back here: a completed typing counts as delivered.
        co_return co_await engine.replaceAndWait(std::move(replacement)) ? Result::delivered
                                                                         : Result::stopLoadingThenFallback;
    }
    case SentenceCommandDelivery::Kind::capture: {
        const auto& capture = *delivery.capture();
        if (!m_services.capture.isCapturing() || m_services.capture.rawText() != capture.rawText) {
            co_return Result::stopLoadingThenFallback;
        }
        m_services.capture.cancel();
        // The composed text was never typed into the field: all of it is typed now.
        const auto range = capture.target.replacementRange;
        replacement.firstResultCharacterIndex = text::graphemeCount(capture.rawText.left(range.location));
        replacement.newToken =
            QString(capture.rawText).replace(range.location, range.length, result + QLatin1Char(' '));
        replacement.transport = SyntheticTextTransport::physicalKeyCode;
        co_return co_await engine.replaceAndWait(std::move(replacement)) ? Result::delivered
                                                                         : Result::stopLoadingThenFallback;
    }
    }
    co_return Result::stopLoadingThenFallback;
}

QCoro::Task<bool> InlineSentenceDelivery::replacementSettled(SentenceCommandRequest request,
                                                             QString expectedText, std::stop_token stop) {
    const auto* accessibility = request.delivery.accessibility();
    if (!accessibility) {
        co_return false;
    }
    // A field that shows our keys late is read again until the engine's echo wait has passed, counted
    // from when the desktop sent the last of them (it may pace them by the field), within a bound.
    const Nanoseconds start = m_services.clock.uptime();
    Nanoseconds lastSentBy = start;
    int reads = 0;
    bool settled = false;
    while (m_checks->leaseIsCurrent(request)) {
        reads += 1;
        const auto observation = m_services.reader.currentOwnedTextObservation(
            accessibility->snapshot, accessibility->target.replacementRange.location);
        if (observation && observation->isSameElement && observation->text == expectedText) {
            settled = true;
            break;
        }
        const Nanoseconds now = m_services.clock.uptime();
        const bool sending = m_services.engine.keysStillGoingOut() && now - start < kKeysGoingOutWait;
        if (sending) {
            lastSentBy = now;
        }
        if (reads >= kReadBackAttempts && !sending && now - lastSentBy >= m_services.engine.echoWaitLimit()) {
            break;
        }
        const Nanoseconds interval = kReadBackInterval;
        if (!co_await sleepFor(m_services.clock, interval, stop)) {
            break;
        }
    }
    if (m_services.logger.debugEnabled()) {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(m_services.clock.uptime() - start);
        m_services.logger.write(
            LogLevel::Debug, QStringLiteral("[inline-timing] phase"),
            {{QStringLiteral("phase"), QStringLiteral("read_back")},
             {QStringLiteral("elapsed_ms"), static_cast<double>(micros.count() / 100) / 10.0},
             {QStringLiteral("reads"), reads},
             {QStringLiteral("settled"), settled}},
            false);
    }
    co_return settled;
}

QCoro::Task<bool> InlineSentenceDelivery::repair(SentenceCommandRequest request, QString expectedText,
                                                 std::stop_token stop) {
    const auto* accessibility = request.delivery.accessibility();
    if (!accessibility || !m_checks->leaseIsCurrent(request)) {
        co_return false;
    }
    const auto read = [&] {
        return m_services.reader.currentOwnedTextObservation(accessibility->snapshot,
                                                             accessibility->target.replacementRange.location);
    };
    // Read twice: a field still showing our keys late must not be typed into again.
    const auto first = read();
    if (!first || !first->isSameElement || !co_await sleepFor(m_services.clock, kReadBackInterval, stop) ||
        !m_checks->leaseIsCurrent(request)) {
        co_return false;
    }
    const auto second = read();
    if (!second || !second->isSameElement || second->text != first->text) {
        co_return false;
    }
    const QStringList observed = text::graphemes(second->text);
    const QStringList wanted = text::graphemes(expectedText);
    qsizetype common = 0;
    while (common < observed.size() && common < wanted.size() && observed[common] == wanted[common]) {
        common += 1;
    }
    if (common == observed.size()) {
        co_return false; // a beginning of the text: characters lost, or not shown yet
    }
    ReplaceEngine::ReplaceRequest replacement;
    replacement.sentenceExclusive = true;
    replacement.validating = m_checks->focusCheck(request);
    replacement.transport = request.token.syntheticTextTransport;
    replacement.deleteCount = static_cast<int>(observed.size() - common);
    replacement.newToken = wanted.mid(common).join(QString());
    m_services.logger.write(LogLevel::Info, QStringLiteral("[inline-validation] repairing"),
                            {{QStringLiteral("phase"), QStringLiteral("replacement_postcondition")},
                             {QStringLiteral("reason"), QStringLiteral("final_text_mismatch")},
                             {QStringLiteral("source"), request.delivery.sourceName()},
                             {QStringLiteral("retyped_chars"), static_cast<int>(wanted.size() - common)}});
    if (!co_await m_services.engine.replaceAndWait(std::move(replacement))) {
        co_return false;
    }
    co_return co_await replacementSettled(request, expectedText, stop);
}

} // namespace quill
