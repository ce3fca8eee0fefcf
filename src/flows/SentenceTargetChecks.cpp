#include "flows/SentenceTargetChecks.h"

#include "diagnostics/Logger.h"
#include "input/AccessibilityReader.h"
#include "input/EventTapService.h"
#include "platform/Workspace.h"

namespace quill {

SentenceTargetChecks::SentenceTargetChecks(const SentenceCommandServices& services)
    : m_services(services) {}

bool SentenceTargetChecks::leaseIsCurrent(const SentenceCommandRequest& request) const {
    return m_services.eventTap.isCurrentInputSession(request.lease());
}

bool SentenceTargetChecks::focusMatches(const SentenceCommandRequest& request) const {
    // The session check refuses secure input and a sensitive front application too.
    if (!leaseIsCurrent(request)) {
        return false;
    }
    auto& reader = m_services.reader;
    const auto& delivery = request.delivery;
    switch (delivery.kind()) {
    case SentenceCommandDelivery::Kind::capture:
        return true;
    case SentenceCommandDelivery::Kind::monitoredTyping: {
        const auto& identity = delivery.monitoredTyping()->identity;
        if (!identity) {
            return true;
        }
        switch (reader.validationResult(*identity)) {
        case FocusValidationResult::valid:
            // Read last: the focus may have moved while the element's process and role were read.
            return reader.focusRestsOn(identity->element());
        case FocusValidationResult::deferred:
            return true; // the focused element cannot be read at all
        case FocusValidationResult::rejected:
        case FocusValidationResult::sensitive:
            return false;
        }
        return false;
    }
    case SentenceCommandDelivery::Kind::accessibility: {
        const auto& accessibility = *delivery.accessibility();
        const FocusedElementIdentity identity(accessibility.snapshot.element,
                                              accessibility.snapshot.processID);
        if (reader.validationResult(identity) != FocusValidationResult::valid) {
            // The same text before the sentence proves nothing on its own (at offset 0 every field has
            // it): only the very element the sentence was read from may receive further keys.
            const auto observation = reader.currentOwnedTextObservation(
                accessibility.snapshot, accessibility.target.replacementRange.location);
            if (!observation || !observation->isSameElement) {
                return false;
            }
        }
        // Keys are posted right after this check: its last call reads where the focus is now.
        return reader.focusRestsOn(accessibility.snapshot.element);
    }
    }
    return false;
}

bool SentenceTargetChecks::focusLeft(const SentenceCommandRequest& request) const {
    return focusPlace(request) == AccessibilityReader::FocusPlace::elsewhere;
}

AccessibilityReader::FocusPlace
SentenceTargetChecks::focusPlace(const SentenceCommandRequest& request) const {
    using Place = AccessibilityReader::FocusPlace;
    const auto* accessibility = request.delivery.accessibility();
    if (!accessibility) {
        return focusMatches(request) ? Place::on : Place::elsewhere;
    }
    if (!leaseIsCurrent(request)) {
        return Place::elsewhere;
    }
    const auto front = m_services.workspace.frontmostApplication();
    if (!front || front->pid != request.token.processID) {
        return Place::elsewhere;
    }
    // A field busy with the keys just typed often cannot answer at once: only an answer counts.
    return m_services.reader.focusPlace(accessibility->snapshot.element);
}

std::optional<SentenceTargetChecks::Observation>
SentenceTargetChecks::observe(const SentenceCommandRequest& request) const {
    const auto* accessibility = request.delivery.accessibility();
    if (!accessibility) {
        return std::nullopt;
    }
    const auto& snapshot = accessibility->snapshot;
    const qint64 start = accessibility->target.replacementRange.location;
    auto observation = m_services.reader.currentOwnedTextObservation(snapshot, start);
    if (!observation) {
        return std::nullopt;
    }
    return Observation{std::move(observation->text), snapshot.text.mid(start, snapshot.caretUTF16 - start),
                       observation->isSameElement};
}

bool SentenceTargetChecks::stillReads(const SentenceCommandRequest& request, const QString& owned) const {
    const auto observation = observe(request);
    return observation && observation->isSameElement && observation->owned == owned;
}

bool SentenceTargetChecks::fieldHolds(const SentenceCommandRequest& request, const QString& following) const {
    if (!leaseIsCurrent(request)) {
        return false;
    }
    return holdsAndKeepsFocus(request, following);
}

bool SentenceTargetChecks::holdsAndKeepsFocus(const SentenceCommandRequest& request,
                                              const QString& following) const {
    const auto observation = observe(request);
    // `following` is compared as a read gives it back: a no-break space of a mark reads as a space.
    // The focus is read last: a key may follow this check at once.
    return observation && observation->isSameElement &&
           observation->owned == observation->sentence + AccessibilityReader::asTyped(following) &&
           m_services.reader.focusRestsOn(request.delivery.accessibility()->snapshot.element);
}

bool SentenceTargetChecks::sameFieldStillHolds(const SentenceCommandRequest& request,
                                               const QString& following) const {
    const auto front = m_services.workspace.frontmostApplication();
    if (!front || front->pid != request.token.processID) {
        return false;
    }
    return holdsAndKeepsFocus(request, following);
}

QString SentenceTargetChecks::fieldState() const {
    const auto probe = m_services.reader.readFocusedTextForProbe(AccessibilityReader::kMessagingTimeout);
    if (!probe.isAvailable()) {
        return {};
    }
    const auto& now = *probe.snapshot();
    return QStringLiteral("%1|%2|%3|%4|")
               .arg(static_cast<qulonglong>(now.element.hash()))
               .arg(now.processID)
               .arg(now.caretUTF16)
               .arg(now.selectionLengthUTF16) +
           now.text;
}

ReplaceEngine::LoadingFieldCheck SentenceTargetChecks::fieldCheck(const SentenceCommandRequest& request) {
    return [self = shared_from_this(), request](const QString& loading) {
        return self->fieldHolds(request, loading);
    };
}

bool SentenceTargetChecks::focusStaysOn(const SentenceCommandRequest& request, KeyChecks& checks) const {
    // The session check asks for secure input and the sensitive front application itself: once per key.
    const auto front = m_services.workspace.frontmostApplication();
    if (!front || front->pid != request.token.processID) {
        logKeysStopped(QStringLiteral("application_left_front"));
        return false;
    }
    if (!leaseIsCurrent(request)) {
        logKeysStopped(QStringLiteral("input_session_changed"));
        return false;
    }
    const Nanoseconds before = m_services.clock.uptime();
    switch (m_services.reader.focusPlace(request.delivery.accessibility()->snapshot.element)) {
    case AccessibilityReader::FocusPlace::on:
        checks.unansweredSince.reset();
        return true;
    case AccessibilityReader::FocusPlace::elsewhere:
        logKeysStopped(QStringLiteral("focus_moved"));
        return false;
    case AccessibilityReader::FocusPlace::unknown:
        break;
    }
    if (!checks.unansweredSince) {
        checks.unansweredSince = before;
    }
    const Nanoseconds unanswered = m_services.clock.uptime() - *checks.unansweredSince;
    if (unanswered < kUnansweredFocusLimit) {
        return true;
    }
    logKeysStopped(QStringLiteral("focus_unanswered"),
                   {{QStringLiteral("unanswered_ms"),
                     static_cast<qlonglong>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(unanswered).count())}});
    return false;
}

void SentenceTargetChecks::logKeysStopped(const QString& reason, LogContext extra) const {
    extra.insert(QStringLiteral("phase"), QStringLiteral("replacement_key"));
    extra.insert(QStringLiteral("reason"), reason);
    m_services.logger.write(LogLevel::Info, QStringLiteral("[inline-validation] rejected"), extra);
}

ReplaceEngine::FieldCheck SentenceTargetChecks::focusCheck(const SentenceCommandRequest& request) {
    // The whole check before the first key; before each later key of the same replacement, that the
    // focus still rests on the very element it approved (one read instead of a dozen per key).
    auto checks = std::make_shared<KeyChecks>();
    return [self = shared_from_this(), request, checks] {
        if (checks->approved && request.delivery.accessibility()) {
            return self->focusStaysOn(request, *checks);
        }
        checks->approved = self->focusMatches(request);
        if (!checks->approved) {
            self->logKeysStopped(QStringLiteral("focus_not_confirmed"));
        }
        return checks->approved;
    };
}

} // namespace quill
