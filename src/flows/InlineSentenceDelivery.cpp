#include "flows/InlineSentenceDelivery.h"

#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "flows/SentenceCaptureHooks.h"
#include "flows/SentenceCommandToastOwner.h"
#include "flows/SentenceTargetChecks.h"
#include "flows/TerminalApplications.h"
#include "input/AccessibilityReader.h"
#include "platform/Workspace.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/ToastController.h"

namespace quill {

namespace {
constexpr int kHandOverChecks = 3;
} // namespace

InlineSentenceDelivery::InlineSentenceDelivery(const SentenceCommandServices& services,
                                               std::shared_ptr<SentenceTargetChecks> checks)
    : m_services(services)
    , m_checks(checks)
    , m_readBack(services, std::move(checks)) {}

QCoro::Task<InlineSentenceDeliveryResult>
InlineSentenceDelivery::deliver(QString result, SentenceCommandRequest request,
                                std::function<void()> onFirstOutputCharacter, std::stop_token stop) {
    using Result = InlineSentenceDeliveryResult;
    m_shownInstead.reset();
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
        const auto changesBefore = m_readBack.changeCount(request);
        if (!co_await engine.replaceAndWait(std::move(replacement))) {
            co_return Result::stopLoadingThenFallback;
        }
        const QString expected = result + QLatin1Char(' ');
        const auto first = co_await m_readBack.read(request, expected, changesBefore, stop);
        auto answer = first;
        if (first.verdict == SettledReadBack::Verdict::differs) {
            answer = co_await repair(request, expected, first, stop);
        }
        if (answer.verdict == SettledReadBack::Verdict::exact) {
            co_return Result::delivered;
        }
        if (answer.verdict == SettledReadBack::Verdict::differs) {
            // The field settled on other text: the user is told what it shows, not that it was not read.
            m_shownInstead = answer.observed;
        }
        // A read that never settled says nothing about the field: it is neither repaired nor called
        // wrong, only left unverified.
        m_services.logger.write(
            LogLevel::Info, QStringLiteral("[inline-validation] rejected"),
            {{QStringLiteral("phase"), QStringLiteral("replacement_postcondition")},
             {QStringLiteral("reason"), first.verdict == SettledReadBack::Verdict::unsettled
                                            ? QStringLiteral("read_back_unsettled")
                                            : QStringLiteral("final_text_mismatch")},
             {QStringLiteral("source"), delivery.sourceName()}});
        co_return Result::stopLoadingThenFallback;
    }
    case SentenceCommandDelivery::Kind::monitoredTyping: {
        if (!m_checks->focusMatches(request)) {
            co_return Result::fallbackToClipboard;
        }
        m_services.toasts.dismissOwn(toastOwner(request.token)); // its own progress toast
        const auto edit = delivery.target().suffixReplacement(result, 0);
        replacement.deleteCount = edit.deleteCount;
        replacement.newToken = edit.text;
        // Nothing can be read back here: only a terminal, which hands the keys to its program, is known to
        // take them as text. Anywhere else typed is not seen (a canvas, a field the user's keys only seem
        // to reach): the English is written, unverified, and on the clipboard.
        const bool terminal = isTerminal(request);
        if (!co_await engine.replaceAndWait(std::move(replacement))) {
            co_return Result::stopLoadingThenFallback;
        }
        co_return terminal ? Result::delivered : Result::stopLoadingThenFallback;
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

bool InlineSentenceDelivery::isTerminal(const SentenceCommandRequest& request) const {
    const auto application = m_services.workspace.runningApplication(request.token.processID);
    return (application && isTerminalApplication(application->bundleIdentifier)) ||
           m_services.reader.focusIsTerminal(request.token.processID);
}

QCoro::Task<bool> InlineSentenceDelivery::replacementSettled(SentenceCommandRequest request,
                                                             QString expectedText, std::stop_token stop) {
    const auto answer =
        co_await m_readBack.read(std::move(request), std::move(expectedText), std::nullopt, stop);
    co_return answer.verdict == SettledReadBack::Verdict::exact;
}

QCoro::Task<SettledReadBack::Answer> InlineSentenceDelivery::repair(SentenceCommandRequest request,
                                                                    QString expectedText,
                                                                    SettledReadBack::Answer observed,
                                                                    std::stop_token stop) {
    if (!m_checks->leaseIsCurrent(request)) {
        co_return observed;
    }
    // The settled read holds as many characters as were sent: every key landed, and the ones shown as
    // other characters are erased and typed again, nothing more.
    const QStringList shown = text::graphemes(observed.observed);
    const QStringList wanted = text::graphemes(expectedText);
    qsizetype common = 0;
    while (common < shown.size() && common < wanted.size() && shown[common] == wanted[common]) {
        common += 1;
    }
    if (common == shown.size()) {
        co_return observed;
    }
    // The read-back took the caret alone: a selection the user made since would go with the first
    // backspace. The field must still read as it settled, nothing selected.
    if (!m_checks->stillReads(request, observed.observed)) {
        co_return observed;
    }
    ReplaceEngine::ReplaceRequest replacement;
    replacement.sentenceExclusive = true;
    replacement.validating = m_checks->focusCheck(request);
    replacement.transport = request.token.syntheticTextTransport;
    replacement.deleteCount = static_cast<int>(shown.size() - common);
    replacement.newToken = wanted.mid(common).join(QString());
    m_services.logger.write(LogLevel::Info, QStringLiteral("[inline-validation] repairing"),
                            {{QStringLiteral("phase"), QStringLiteral("replacement_postcondition")},
                             {QStringLiteral("reason"), QStringLiteral("final_text_mismatch")},
                             {QStringLiteral("source"), request.delivery.sourceName()},
                             {QStringLiteral("retyped_chars"), static_cast<int>(wanted.size() - common)}});
    const auto changesBefore = m_readBack.changeCount(request);
    if (!co_await m_services.engine.replaceAndWait(std::move(replacement))) {
        co_return SettledReadBack::Answer{};
    }
    co_return co_await m_readBack.read(request, expectedText, changesBefore, stop);
}

} // namespace quill
