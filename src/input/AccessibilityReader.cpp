#include "input/AccessibilityReader.h"

#include "diagnostics/Logger.h"
#include "input/ContextSafetyPolicy.h"
#include "platform/AXAttribute.h"
#include "platform/Accessibility.h"
#include "platform/SecureInput.h"

#include <algorithm>

namespace quill {

/// The focused element as the validation reads it.
struct AccessibilityReader::FocusedElementRead {
    enum class Kind { sensitive, unavailable, element };
    Kind kind = Kind::unavailable;
    AccessibilityElement element;
    std::int32_t processID = 0;
};

namespace {

std::optional<QString> nonEmpty(const QString& value) {
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

qint64 trailingSpaces(const QString& text, qint64 caret) {
    qint64 count = 0;
    for (qint64 i = caret - 1; i >= 0 && text.at(i) == QLatin1Char(' '); --i) {
        ++count;
    }
    return count;
}

} // namespace

AccessibilityReader::AccessibilityReader(Environment environment, Logger& logger)
    : m_env(environment)
    , m_logger(logger)
    , m_diagnostics(
          {environment.accessibility, environment.workspace, environment.secureInput, environment.clock},
          logger) {}

bool AccessibilityReader::isSecureInputOrSensitiveFrontmost() const {
    if (m_env.secureInput.isSecureEventInputEnabled()) {
        return true;
    }
    const auto front = m_env.workspace.frontmostApplication();
    return front && ContextSafetyPolicy::isSensitiveApplication(front->bundleIdentifier);
}

std::optional<QString> AccessibilityReader::readString(const AccessibilityElement& element,
                                                       const QString& attribute, Nanoseconds timeout) {
    const auto read = m_env.accessibility.copyAttribute(element, attribute, timeout);
    if (read.error != AXError::success || !read.value) {
        return std::nullopt;
    }
    return read.value->string();
}

std::int32_t AccessibilityReader::processOf(const AccessibilityElement& element, Nanoseconds timeout) {
    const auto read = m_env.accessibility.processID(element, timeout);
    return read.succeeded() ? static_cast<std::int32_t>(*read.value) : 0;
}

bool AccessibilityReader::isSecureRole(const AccessibilityElement& element, Nanoseconds timeout) {
    return readString(element, ax::kRole, timeout) == ax::kRoleSecureTextField ||
           readString(element, ax::kSubrole, timeout) == ax::kRoleSecureTextField;
}

bool AccessibilityReader::isLikelyEditableTarget(const AccessibilityElement& element, Nanoseconds timeout) {
    const auto role = readString(element, ax::kRole, timeout);
    if (role == ax::kRoleTextField || role == ax::kRoleTextArea || role == ax::kRoleComboBox) {
        return true;
    }
    const auto editable = m_env.accessibility.copyAttribute(element, ax::kEditable, timeout);
    if (editable.error == AXError::success && editable.value && editable.value->boolean()) {
        return *editable.value->boolean();
    }
    return false;
}

std::optional<AccessibilityElement> AccessibilityReader::copyFocusedElement(const QString& stage,
                                                                            Nanoseconds messagingTimeout) {
    auto& accessibility = m_env.accessibility;
    const auto front = m_env.workspace.frontmostApplication();
    const qint64 frontPID = front ? front->pid : 0;
    const bool hasFront = front && frontPID >= 1;

    struct Candidate {
        AccessibilityElement element;
        bool ownedByFront = false;
    };
    const auto candidate =
        [&](const Accessibility::Read<AccessibilityValue>& read) -> std::optional<Candidate> {
        if (read.error != AXError::success || !read.value || !read.value->element()) {
            return std::nullopt;
        }
        auto element = *read.value->element();
        if (!hasFront) {
            return Candidate{element, false};
        }
        const auto pid = accessibility.processID(element, messagingTimeout);
        return Candidate{element, pid.succeeded() && *pid.value == frontPID};
    };

    const auto systemRead = accessibility.copyAttribute(accessibility.systemWideElement(),
                                                        ax::kFocusedUIElement, messagingTimeout);
    const auto system = candidate(systemRead);
    if (system && system->ownedByFront && isLikelyEditableTarget(system->element, messagingTimeout)) {
        return system->element;
    }

    std::optional<Candidate> application;
    if (const auto frontAgain = m_env.workspace.frontmostApplication()) {
        const auto appElement = accessibility.applicationElement(frontAgain->pid);
        application =
            candidate(accessibility.copyAttribute(appElement, ax::kFocusedUIElement, messagingTimeout));
        if (application && application->ownedByFront &&
            isLikelyEditableTarget(application->element, messagingTimeout)) {
            return application->element;
        }
    }

    if (system && system->ownedByFront) {
        return system->element;
    }
    if (application && application->ownedByFront) {
        return application->element;
    }
    m_unanswered = systemRead.error == AXError::cannotComplete;
    m_diagnostics.logFocusedElementFailure(stage, systemRead.error, systemRead.value.has_value());
    return std::nullopt;
}

FocusedTextProbeResult AccessibilityReader::readFocusedTextForProbe(Nanoseconds messagingTimeout,
                                                                    SelectionRead selection) {
    return readFocusedText(messagingTimeout, std::nullopt, selection);
}

FocusedTextProbeResult AccessibilityReader::readFocusedText(Nanoseconds messagingTimeout,
                                                            std::optional<qint64> from,
                                                            SelectionRead selection) {
    auto found = focusedField(messagingTimeout);
    if (auto* answer = std::get_if<FocusedTextProbeResult>(&found)) {
        return std::move(*answer);
    }
    const auto& field = std::get<FocusedField>(found);
    return probeOf(field,
                   readStretch(field.element, messagingTimeout, from, Diagnosed{field.processID}, selection));
}

FocusedTextProbeResult AccessibilityReader::probeOf(const FocusedField& field,
                                                    const std::optional<Stretch>& stretch) const {
    if (!stretch) {
        return FocusedTextProbeResult::unavailable(m_unanswered);
    }
    return FocusedTextProbeResult::available({field.element, field.processID, stretch->text, stretch->caret,
                                              stretch->selectionLength, stretch->origin});
}

std::variant<AccessibilityReader::FocusedField, FocusedTextProbeResult>
AccessibilityReader::focusedField(Nanoseconds messagingTimeout) {
    if (isSecureInputOrSensitiveFrontmost()) {
        return FocusedTextProbeResult::sensitive();
    }
    m_unanswered = false;
    const auto element = copyFocusedElement(QStringLiteral("text_focus"), messagingTimeout);
    if (!element) {
        return FocusedTextProbeResult::unavailable(m_unanswered);
    }
    const auto pid = processOf(*element, messagingTimeout);
    const auto application = pid >= 1 ? m_env.workspace.runningApplication(pid) : std::nullopt;
    if (isSecureRole(*element, messagingTimeout)) {
        return FocusedTextProbeResult::sensitive();
    }
    if (application && ContextSafetyPolicy::isSensitiveApplication(application->bundleIdentifier)) {
        return FocusedTextProbeResult::sensitive();
    }
    return FocusedField{*element, pid};
}

qint64 AccessibilityReader::originFor(const AccessibilityElement& element, qint64 selectionStart,
                                      std::optional<qint64> from) const {
    if (!from) {
        const auto last = std::find_if(m_textOrigins.cbegin(), m_textOrigins.cend(),
                                       [&](const TextOrigin& read) { return read.element == element; });
        if (last != m_textOrigins.cend() && originFits(last->origin, selectionStart, kTextBeforeLeast)) {
            return last->origin;
        }
    }
    return originFrom(selectionStart, from);
}

bool AccessibilityReader::originFits(qint64 origin, qint64 selectionStart, qint64 least) {
    return origin >= 0 && origin <= selectionStart && selectionStart - origin <= kTextSpanLimit &&
           (origin == 0 || selectionStart - origin >= least);
}

qint64 AccessibilityReader::originFrom(qint64 selectionStart, std::optional<qint64> from) {
    if (from && originFits(*from, selectionStart, 0)) {
        return *from;
    }
    return std::max<qint64>(0, selectionStart - kTextBefore);
}

std::optional<AccessibilityReader::Stretch>
AccessibilityReader::readStretch(const AccessibilityElement& element, Nanoseconds timeout,
                                 std::optional<qint64> from, std::optional<Diagnosed> diagnosed,
                                 SelectionRead selection) {
    auto calls = callStretch(
        m_env.accessibility, element, timeout,
        [&](qint64 selectionStart) { return originFor(element, selectionStart, from); }, selection);
    return takeStretch(element, std::move(calls), timeout, diagnosed);
}

AccessibilityReader::StretchCalls
AccessibilityReader::callStretch(Accessibility& accessibility, const AccessibilityElement& element,
                                 Nanoseconds timeout, const std::function<qint64(qint64)>& originAt,
                                 SelectionRead selection) {
    StretchCalls calls;
    const auto fail = [&](const QString& stage, std::optional<AXError> error, bool present) {
        calls.failure = StretchCalls::Failure{stage, error, present};
        return std::move(calls);
    };
    // The selection first, in the application's own offsets, then only the text around it.
    const auto mark = accessibility.copyAttribute(
        element, selection == SelectionRead::asked ? ax::kSelectionMark : ax::kCaretMark, timeout);
    if (mark.error != AXError::success || !mark.value) {
        return fail(QStringLiteral("text_selected_range"), mark.error, mark.value.has_value());
    }
    if (!mark.value->isBoxed()) {
        return fail(QStringLiteral("text_selected_range_type"), std::nullopt, true);
    }
    const auto selected = mark.value->range();
    if (!selected) {
        return fail(QStringLiteral("text_selected_range_decode"), std::nullopt, true);
    }
    const qint64 selectionStart = std::max<qint64>(0, selected->location);
    const qint64 selectionEnd = selectionStart + std::max<qint64>(0, selected->length);
    calls.origin = originAt(selectionStart);
    const auto pieces = accessibility.copyTextPieces(
        element, {calls.origin, selectionStart, selectionEnd, selectionEnd + kTextAfter}, timeout);
    if (pieces.error != AXError::success || !pieces.value || pieces.value->size() != 3) {
        return fail(QStringLiteral("text_value"), pieces.error,
                    pieces.value.has_value() || pieces.error == AXError::success);
    }
    calls.pieces = *pieces.value;
    return calls;
}

std::optional<AccessibilityReader::Stretch>
AccessibilityReader::takeStretch(const AccessibilityElement& element, StretchCalls calls, Nanoseconds timeout,
                                 std::optional<Diagnosed> diagnosed) {
    if (const auto& failure = calls.failure) {
        m_unanswered = failure->error == AXError::cannotComplete;
        if (diagnosed) {
            m_diagnostics.logFocusedTextFailure(failure->stage, failure->error, element, diagnosed->processID,
                                                failure->present, timeout);
        }
        return std::nullopt;
    }
    m_textOrigins.removeIf([&](const TextOrigin& read) { return read.element == element; });
    m_textOrigins.prepend({element, calls.origin});
    if (m_textOrigins.size() > kRememberedOrigins) {
        m_textOrigins.removeLast();
    }
    const auto& parts = calls.pieces;
    return Stretch{asTyped(parts.join(QString())), parts.at(0).size(), parts.at(1).size(), calls.origin};
}

void AccessibilityReader::logInlineRejection(const QString& reason, const QVariantMap& extra) {
    QVariantMap context = extra;
    context.insert(QStringLiteral("phase"), QStringLiteral("initial_snapshot"));
    context.insert(QStringLiteral("reason"), reason);
    m_logger.write(LogLevel::Info, QStringLiteral("[inline-validation] rejected"), context, true);
}

bool AccessibilityReader::stillMatchesFocusedField(const FocusedTextProbeSnapshot& snapshot) {
    return matchesSnapshot(readFocusedText(kMessagingTimeout, snapshot.textOrigin, SelectionRead::asked),
                           snapshot);
}

QCoro::Task<bool> AccessibilityReader::stillMatchesFocusedFieldAwaited(FocusedTextProbeSnapshot snapshot) {
    const auto found = focusedField(kMessagingTimeout);
    if (const auto* answer = std::get_if<FocusedTextProbeResult>(&found)) {
        co_return matchesSnapshot(*answer, snapshot);
    }
    const auto field = std::get<FocusedField>(found);
    // Where the snapshot's read started, or where it must now: nothing of the reader's goes along.
    const auto originAt = [from = snapshot.textOrigin](qint64 selectionStart) {
        return originFrom(selectionStart, from);
    };
    // Shared: the calls may still answer after a quit has ended this read.
    auto calls = std::make_shared<StretchCalls>();
    // A named task: GCC 12 may destroy a temporary in a co_await expression twice.
    auto calling = m_env.executor.run(
        [&accessibility = m_env.accessibility, calls, element = field.element, originAt] {
            *calls = callStretch(accessibility, element, kMessagingTimeout, originAt, SelectionRead::asked);
        },
        field.processID);
    co_await calling;
    const auto probe = probeOf(
        field, takeStretch(field.element, std::move(*calls), kMessagingTimeout, Diagnosed{field.processID}));
    co_return matchesSnapshot(probe, snapshot);
}

bool AccessibilityReader::matchesSnapshot(const FocusedTextProbeResult& probe,
                                          const FocusedTextProbeSnapshot& snapshot) {
    switch (probe.kind()) {
    case FocusedTextProbeResult::Kind::unavailable:
        logInlineRejection(QStringLiteral("focused_text_unavailable"));
        return false;
    case FocusedTextProbeResult::Kind::sensitive:
        logInlineRejection(QStringLiteral("sensitive_target"));
        return false;
    case FocusedTextProbeResult::Kind::available:
        break;
    }
    const auto& now = *probe.snapshot();
    const bool processMatches = now.processID == snapshot.processID;
    const bool elementMatches = now.element == snapshot.element;
    const bool textMatches = now.text == snapshot.text && now.textOrigin == snapshot.textOrigin;
    const bool caretMatches = now.caretUTF16 == snapshot.caretUTF16;
    const bool selectionMatches = now.selectionLengthUTF16 == snapshot.selectionLengthUTF16;
    if (processMatches && elementMatches && textMatches && caretMatches && selectionMatches) {
        return true;
    }
    logInlineRejection(QStringLiteral("snapshot_mismatch"),
                       {{QStringLiteral("process_matches"), processMatches},
                        {QStringLiteral("element_matches"), elementMatches},
                        {QStringLiteral("text_matches"), textMatches},
                        {QStringLiteral("caret_matches"), caretMatches},
                        {QStringLiteral("selection_matches"), selectionMatches}});
    return false;
}

std::optional<FocusedTextProbeSnapshot::OwnedTextObservation>
AccessibilityReader::currentOwnedTextObservation(const FocusedTextProbeSnapshot& snapshot,
                                                 qint64 startingAtUTF16, SelectionRead selection) {
    const auto probe = readFocusedText(kMessagingTimeout, snapshot.textOrigin, selection);
    if (!probe.isAvailable()) {
        return std::nullopt;
    }
    const auto& now = *probe.snapshot();
    const qint64 start = startingAtUTF16;
    if (start < 0 || start > snapshot.caretUTF16 || now.processID != snapshot.processID ||
        now.textOrigin != snapshot.textOrigin) {
        return std::nullopt;
    }
    if (now.selectionLengthUTF16 != 0 || now.caretUTF16 < start) {
        return std::nullopt;
    }
    if (now.text.size() < now.caretUTF16 || snapshot.text.size() < start) {
        return std::nullopt;
    }
    if (QStringView(now.text).left(start) != QStringView(snapshot.text).left(start)) {
        return std::nullopt;
    }
    return FocusedTextProbeSnapshot::OwnedTextObservation{now.text.mid(start, now.caretUTF16 - start),
                                                          now.element == snapshot.element,
                                                          now.text.mid(now.caretUTF16)};
}

std::optional<std::uint64_t> AccessibilityReader::textChangeCount(const AccessibilityElement& element) {
    return m_env.accessibility.textChangeCount(element);
}

ContextScope AccessibilityReader::scope(const std::optional<RunningApplication>& application,
                                        const std::optional<AccessibilityElement>& window) {
    ContextScope result;
    if (application) {
        result.bundleID = nonEmpty(application->bundleIdentifier);
        result.appName = nonEmpty(application->localizedName);
    }
    if (window) {
        result.windowID = QString::number(static_cast<quint64>(window->hash()));
        result.windowTitle = readString(*window, ax::kTitle, kMessagingTimeout);
    }
    return result;
}

ContextSnapshot AccessibilityReader::readContextSnapshot(qint64 pinyinLength) {
    const auto element = copyFocusedElement(QStringLiteral("context_focus"), kMessagingTimeout);
    if (!element) {
        return contextWithoutFocus();
    }
    auto snapshot = contextMetadataOf(*element);
    if (snapshot.isSensitive) {
        return snapshot;
    }
    const auto stretch =
        readStretch(*element, kMessagingTimeout, std::nullopt, std::nullopt, SelectionRead::asked);
    if (!stretch) {
        return snapshot;
    }
    const auto split = splitText(stretch->text, {stretch->caret, stretch->selectionLength}, pinyinLength);
    snapshot.prefix = split.prefix;
    snapshot.suffix = split.suffix;
    return snapshot;
}

ContextSnapshot AccessibilityReader::readContextMetadata() {
    const auto element = copyFocusedElement(QStringLiteral("context_focus"), kMessagingTimeout);
    if (!element) {
        return contextWithoutFocus();
    }
    return contextMetadataOf(*element);
}

ContextSnapshot AccessibilityReader::contextWithoutFocus() {
    return {scope(m_env.workspace.frontmostApplication(), std::nullopt), std::nullopt, std::nullopt,
            m_env.secureInput.isSecureEventInputEnabled()};
}

ContextSnapshot AccessibilityReader::contextMetadataOf(const AccessibilityElement& focused) {
    auto& accessibility = m_env.accessibility;
    const auto pid = processOf(focused, kMessagingTimeout);
    auto application = pid >= 1 ? m_env.workspace.runningApplication(pid) : std::nullopt;
    if (!application) {
        application = m_env.workspace.frontmostApplication();
    }
    std::optional<AccessibilityElement> window;
    if (const auto read = accessibility.copyAttribute(focused, ax::kWindow, kMessagingTimeout);
        read.error == AXError::success && read.value) {
        window = read.value->element();
    }
    if (!window && pid >= 1) {
        const auto read = accessibility.copyAttribute(accessibility.applicationElement(pid),
                                                      ax::kFocusedWindow, kMessagingTimeout);
        if (read.error == AXError::success && read.value) {
            window = read.value->element();
        }
    }

    ContextSnapshot snapshot;
    snapshot.scope = scope(application, window);
    const auto role = readString(focused, ax::kRole, kMessagingTimeout);
    const auto subrole = readString(focused, ax::kSubrole, kMessagingTimeout);
    if (m_env.secureInput.isSecureEventInputEnabled() || role == ax::kRoleSecureTextField ||
        subrole == ax::kRoleSecureTextField ||
        ContextSafetyPolicy::isSensitiveApplication(snapshot.scope.bundleID)) {
        snapshot.isSensitive = true;
    }
    return snapshot;
}

std::shared_ptr<const FocusedElementIdentity>
AccessibilityReader::captureFocusedElementIdentityAtCommandBoundary(std::int32_t processID) {
    if (processID < 1 || isSecureInputOrSensitiveFrontmost()) {
        return nullptr;
    }
    auto& accessibility = m_env.accessibility;
    const auto read = accessibility.copyAttribute(accessibility.systemWideElement(), ax::kFocusedUIElement,
                                                  kCommandBoundaryTimeout);
    const auto element = read.error == AXError::success && read.value ? read.value->element() : std::nullopt;
    if (!element) {
        return nullptr;
    }
    const auto pid = accessibility.processID(*element, kCommandBoundaryTimeout);
    if (!pid.succeeded() || *pid.value != processID) {
        return nullptr;
    }
    return std::make_shared<const FocusedElementIdentity>(*element, processID);
}

std::shared_ptr<const FocusedElementIdentity> AccessibilityReader::readFocusedElementIdentity() {
    const auto read = readFocusedElementForValidation();
    if (read.kind != FocusedElementRead::Kind::element) {
        return nullptr;
    }
    return std::make_shared<const FocusedElementIdentity>(read.element, read.processID);
}

AccessibilityReader::FocusedElementRead AccessibilityReader::readFocusedElementForValidation() {
    if (isSecureInputOrSensitiveFrontmost()) {
        return {FocusedElementRead::Kind::sensitive, {}, 0};
    }
    const auto element = copyFocusedElement(QStringLiteral("identity_focus"), kMessagingTimeout);
    if (!element) {
        return {FocusedElementRead::Kind::unavailable, {}, 0};
    }
    const auto pid = m_env.accessibility.processID(*element, kMessagingTimeout);
    const std::int32_t processID = pid.value ? static_cast<std::int32_t>(*pid.value) : 0;
    if (!pid.succeeded() || processID < 1) {
        m_diagnostics.logFocusedTextFailure(QStringLiteral("identity_process"), pid.error, *element,
                                            processID, std::nullopt, kMessagingTimeout);
        return {FocusedElementRead::Kind::unavailable, {}, 0};
    }
    if (isSecureRole(*element, kMessagingTimeout)) {
        return {FocusedElementRead::Kind::sensitive, {}, 0};
    }
    return {FocusedElementRead::Kind::element, *element, processID};
}

FocusValidationResult AccessibilityReader::validationResult(const FocusedElementIdentity& identity) {
    const auto log = [this](const QString& message, const QString& reason) {
        m_logger.write(LogLevel::Info, message, {{QStringLiteral("reason"), reason}}, true);
    };
    const QString rejected = QStringLiteral("[focus-validation] rejected");
    const auto front = m_env.workspace.frontmostApplication();
    if (!front || front->pid != identity.processID()) {
        log(rejected, QStringLiteral("frontmost_process_changed"));
        return FocusValidationResult::rejected;
    }
    const auto read = readFocusedElementForValidation();
    switch (read.kind) {
    case FocusedElementRead::Kind::sensitive:
        log(rejected, QStringLiteral("sensitive_target"));
        return FocusValidationResult::sensitive;
    case FocusedElementRead::Kind::unavailable:
        log(QStringLiteral("[focus-validation] deferred"), QStringLiteral("focused_element_unknown"));
        return FocusValidationResult::deferred;
    case FocusedElementRead::Kind::element:
        break;
    }
    if (read.processID != identity.processID()) {
        log(rejected, QStringLiteral("focused_process_changed"));
        return FocusValidationResult::rejected;
    }
    if (read.element == identity.element()) {
        return FocusValidationResult::valid;
    }
    log(rejected, QStringLiteral("focused_element_changed"));
    return FocusValidationResult::rejected;
}

std::optional<QString> AccessibilityReader::textOf(const FocusedTextProbeSnapshot& snapshot) {
    // A field that lost the focus may not tell its caret (a browser's, once the page's selection moved):
    // the text is read from the origin on, as far as the text that followed the selection then.
    const auto pieces = m_env.accessibility.copyTextPieces(
        snapshot.element, {snapshot.textOrigin, snapshot.textOrigin + snapshot.text.size() + kTextSpanLimit},
        kMessagingTimeout);
    if (pieces.error != AXError::success || !pieces.value || pieces.value->size() != 1) {
        return std::nullopt;
    }
    const QString text = asTyped(pieces.value->first());
    const QString following = snapshot.text.mid(snapshot.caretUTF16 + snapshot.selectionLengthUTF16);
    if (following.isEmpty() || text.endsWith(following)) {
        return text;
    }
    const auto at = text.indexOf(following);
    return at < 0 ? text : text.left(at + following.size());
}

bool AccessibilityReader::focusRestsOn(const AccessibilityElement& element) {
    return focusPlace(element) == FocusPlace::on;
}

AccessibilityReader::FocusPlace AccessibilityReader::focusPlace(const AccessibilityElement& element) {
    // A slow bus says nothing about where the focus is: it is asked again before the focus counts as
    // moved. Every answer that names an element, or no focus at all, counts at once.
    for (int attempt = 1;; ++attempt) {
        const auto answer = focusedElementNow();
        if (answer.error != AXError::cannotComplete) {
            return answer.element == element ? FocusPlace::on : FocusPlace::elsewhere;
        }
        if (attempt == kFocusReadAttempts) {
            return FocusPlace::unknown;
        }
    }
}

AccessibilityReader::FocusAnswer AccessibilityReader::focusedElementNow() {
    auto& accessibility = m_env.accessibility;
    const auto focused = [](const Accessibility::Read<AccessibilityValue>& read) {
        return read.error == AXError::success && read.value ? read.value->element()
                                                            : std::optional<AccessibilityElement>();
    };
    const auto system = accessibility.copyAttribute(accessibility.systemWideElement(), ax::kFocusedUIElement,
                                                    kMessagingTimeout);
    if (const auto element = focused(system)) {
        return {AXError::success, element}; // another element has the focus: no fallback may overrule that
    }
    // Some toolkits answer only for the application: asked last, so it too sees a focus that moved.
    const auto front = m_env.workspace.frontmostApplication();
    if (!front) {
        return {AXError::noValue, std::nullopt};
    }
    const auto application = accessibility.copyAttribute(accessibility.applicationElement(front->pid),
                                                         ax::kFocusedUIElement, kMessagingTimeout);
    if (const auto element = focused(application)) {
        return {AXError::success, element};
    }
    // Unknown only when a read was too slow and none said where the focus is.
    const bool slow = system.error == AXError::cannotComplete || application.error == AXError::cannotComplete;
    return {slow ? AXError::cannotComplete : application.error, std::nullopt};
}

QString AccessibilityReader::asTyped(QString shown) {
    // A browser shows a typed space that would otherwise collapse (at the end of a line, beside another)
    // as a no-break space, and changes it back as text follows: the user typed a space either way.
    shown.replace(QChar(QChar::Nbsp), QLatin1Char(' '));
    return shown;
}

bool AccessibilityReader::containsTriggerSpaceArtifact(const QString& text, qint64 caretUTF16,
                                                       int expectedVisibleTrailingSpaces) {
    if (expectedVisibleTrailingSpaces < 1) {
        return true;
    }
    if (expectedVisibleTrailingSpaces == 3) {
        return containsPreciseTripleSpaceArtifact(text, caretUTF16);
    }
    if (caretUTF16 < 0 || caretUTF16 > text.size()) {
        return false;
    }
    return trailingSpaces(text, caretUTF16) >= expectedVisibleTrailingSpaces;
}

bool AccessibilityReader::containsPreciseTripleSpaceArtifact(const QString& text, qint64 caretUTF16) {
    if (caretUTF16 < 0 || caretUTF16 > text.size()) {
        return false;
    }
    const auto spaces = trailingSpaces(text, caretUTF16);
    if (spaces >= 3) {
        return true;
    }
    const auto before = caretUTF16 - spaces - 1;
    return spaces == 2 && before >= 0 && text.at(before) == QLatin1Char('.');
}

AccessibilityReader::SplitText AccessibilityReader::splitText(const QString& text, AXRange selectedRange,
                                                              qint64 pinyinLength) {
    const qint64 length = text.size();
    const qint64 start = std::clamp<qint64>(selectedRange.location, 0, length);
    const qint64 selection = std::clamp<qint64>(selectedRange.length, 0, length - start);
    const qint64 end = start + selection;
    const qint64 prefixLength = start - std::max<qint64>(pinyinLength, 0);
    SplitText split;
    if (prefixLength >= 1) {
        split.prefix = text.left(prefixLength);
    }
    if (end < length) {
        split.suffix = text.mid(end);
    }
    return split;
}

} // namespace quill
