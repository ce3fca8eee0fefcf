#pragma once

#include "core/async/Clock.h"
#include "input/AXBackendExecutor.h"
#include "input/AccessibilityFailureDiagnostics.h"
#include "input/ContextScope.h"
#include "input/ContextSnapshot.h"
#include "input/FocusValidationResult.h"
#include "input/FocusedElementIdentity.h"
#include "input/FocusedTextProbeResult.h"
#include "input/FocusedTextProbeSnapshot.h"
#include "platform/AXError.h"
#include "platform/AXRange.h"
#include "platform/AccessibilityElement.h"
#include "platform/Workspace.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace quill {

class Accessibility;
class Logger;
class SecureInput;

/// The only window into other applications' text fields. Finds the focused editable element of the
/// frontmost application, reads its text and selection, captures and validates focused-element
/// identities, and takes context snapshots. Refuses secure input, sensitive applications and password
/// fields. Synchronous: every accessibility call is bounded by a time-out. Main thread; the one awaited
/// read has its slow calls made on the environment's executor.
class AccessibilityReader {
public:
    /// The desktop services read; all must outlive the reader.
    struct Environment {
        Accessibility& accessibility;
        const Workspace& workspace;
        const SecureInput& secureInput;
        const Clock& clock;
        /// Where an awaited read makes its calls (see `stillMatchesFocusedFieldAwaited`).
        AXBackendExecutor executor = AXBackendExecutor::inlineCalls();
    };

    /// Time-out of every read that names none of its own (lookups, re-checks, context snapshots).
    static constexpr Nanoseconds kMessagingTimeout = std::chrono::milliseconds(300);
    /// Time-out of the text probe while polling for landed trigger spaces.
    static constexpr Nanoseconds kTriggerSpacePollTimeout = std::chrono::milliseconds(20);
    /// Time-out of that probe once a field did not answer within it: a browser takes tens of milliseconds
    /// to place the caret in a long text.
    static constexpr Nanoseconds kSlowFieldPollTimeout = std::chrono::milliseconds(150);
    /// Time-out of the capture at the command boundary (inside the event-tap callback).
    static constexpr Nanoseconds kCommandBoundaryTimeout = std::chrono::milliseconds(20);

    /// How much of a field a read takes: this many of the application's offsets before the selection, and
    /// `kTextAfter` after it. The sentence is at most 300 characters: the rest of a long document is
    /// never handed over.
    static constexpr qint64 kTextBefore = 4096;
    static constexpr qint64 kTextAfter = 512;
    /// A read of the same field starts where the last one did while the selection stays between
    /// `kTextBeforeLeast` and `kTextSpanLimit` past that start (or the start is the field's own), so that
    /// reads while the user types compare offset for offset.
    static constexpr qint64 kTextBeforeLeast = 1024;
    static constexpr qint64 kTextSpanLimit = 16384;

    /// A text around a selection.
    struct SplitText {
        std::optional<QString> prefix;
        std::optional<QString> suffix;
        friend bool operator==(const SplitText&, const SplitText&) = default;
    };

    AccessibilityReader(Environment environment, Logger& logger);

    /// Whether a read asks what is selected, or takes the caret alone and reads as nothing selected. A
    /// browser takes as long again to count the selections of a long text as to place its caret: the count
    /// is left out only of reads that no selection could turn into keys typed over it.
    enum class SelectionRead { asked, caretOnly };

    /// The focused field's text around its selection (see `kTextBefore`), with caret and selection.
    [[nodiscard]] FocusedTextProbeResult
    readFocusedTextForProbe(Nanoseconds messagingTimeout, SelectionRead selection = SelectionRead::asked);
    /// Probes again: true when process, element, text, caret and selection are all unchanged. Logs
    /// every rejection.
    [[nodiscard]] bool stillMatchesFocusedField(const FocusedTextProbeSnapshot& snapshot);
    /// `stillMatchesFocusedField`, its calls for the field's selection and text (a browser takes tens of
    /// milliseconds for them in a long text) made on the executor, so that the main thread goes on
    /// meanwhile. Resumes on the main thread.
    [[nodiscard]] QCoro::Task<bool> stillMatchesFocusedFieldAwaited(FocusedTextProbeSnapshot snapshot);
    /// What the field now holds between `startingAtUTF16` and the caret, provided the head before that
    /// offset is unchanged, the process is the same and nothing is selected (as `selection` reads it).
    [[nodiscard]] std::optional<FocusedTextProbeSnapshot::OwnedTextObservation>
    currentOwnedTextObservation(const FocusedTextProbeSnapshot& snapshot, qint64 startingAtUTF16,
                                SelectionRead selection = SelectionRead::asked);
    /// How many text or caret changes `element` has reported so far (a count that only grows); none
    /// when the desktop does not report them.
    [[nodiscard]] std::optional<std::uint64_t> textChangeCount(const AccessibilityElement& element);
    /// The text before and after the caret with its application and window. `pinyinLength` UTF-16 units
    /// just before the selection are left out of the prefix.
    [[nodiscard]] ContextSnapshot readContextSnapshot(qint64 pinyinLength);
    /// The focused field's application, window and sensitivity, without its text: for a caller that
    /// sends only that (a field's caret and text can cost a heavy application a tenth of a second).
    [[nodiscard]] ContextSnapshot readContextMetadata();

    /// The focused element of process `processID` at a command boundary: one system-wide read with a
    /// short time-out, no fallbacks. Null when it cannot be captured or the target is sensitive.
    [[nodiscard]] std::shared_ptr<const FocusedElementIdentity>
    captureFocusedElementIdentityAtCommandBoundary(std::int32_t processID);
    /// The focused element and its process, read as the validation reads them (0.3 s per call); null
    /// when it cannot be read or the target is sensitive.
    [[nodiscard]] std::shared_ptr<const FocusedElementIdentity> readFocusedElementIdentity();
    /// Whether the focus is still on `identity`; logs every answer but `valid`.
    [[nodiscard]] FocusValidationResult validationResult(const FocusedElementIdentity& identity);
    /// Whether the keyboard focus rests on `element` right now: the system-wide focused element, else
    /// the frontmost application's. Its last call reads the focus, so nothing read before it can hide
    /// a focus that moved meanwhile; a caller that posts keys right after it, without yielding, posts
    /// them into `element`.
    /// A read too slow to answer is made again, up to `kFocusReadAttempts` reads in all.
    [[nodiscard]] bool focusRestsOn(const AccessibilityElement& element);
    /// Where the focus is as against `element`: `unknown` when every read was too slow to answer.
    enum class FocusPlace { on, elsewhere, unknown };
    /// The text the element of `snapshot` holds now over the stretch the snapshot read: from its origin
    /// to as far as the snapshot's text after its selection, as typed (see `asTyped`), focused or not;
    /// nothing when it cannot be read.
    [[nodiscard]] std::optional<QString> textOf(const FocusedTextProbeSnapshot& snapshot);
    /// The reads of `focusRestsOn`, telling a focus that moved from one that could not be read.
    [[nodiscard]] FocusPlace focusPlace(const AccessibilityElement& element);
    static constexpr int kFocusReadAttempts = 3;

    /// A focus keys typed blind must not go to: one that takes no text (its role), one that is not
    /// known because a read of it did not answer in time (keys typed blind might land on a button as well
    /// as in a field), or none named by an application that publishes its fields (`missed`).
    struct NonTextFocus {
        /// What of the focus did not answer in time: nothing when it answered and takes no text.
        enum class Unread { none, element, process, role, editability };
        QString role;
        Unread unread = Unread::none;
        /// The application is on the bus and names no focused element of its own: its field was missed.
        bool missed = false;
        [[nodiscard]] bool isUnread() const { return unread != Unread::none; }
        /// The unread part as logged ("element", "process", "role", "editability"); empty for none.
        [[nodiscard]] QString unreadName() const;
        /// Why nothing is typed, as logged: "focus_unread", "focused_field_not_found" or
        /// "focus_takes_no_text".
        [[nodiscard]] QString reason() const;
        /// Nothing was seen of the focus, so the user is told no field was found rather than what it is.
        [[nodiscard]] bool isUnseen() const { return isUnread() || missed; }
    };
    /// Whether keys typed blind into a focus of `role` land as text, by its editability (nothing when it
    /// was not told): a text field or area and a terminal whatever the states say; a canvas, a combo box,
    /// a window or an application only where editable (a drawn surface, a list to pick from and a whole
    /// window take keys as commands otherwise); any other role unless it says it is not editable.
    [[nodiscard]] static bool takesTextTypedBlind(const QString& role, std::optional<bool> editable);
    /// Where the focus of the process holding the keyboard focus (`Workspace::keyboardFocusProcess`, not
    /// the frontmost application: keys go there) is no place for keys typed blind: the focus answered and is
    /// certainly not a place for text (`takesTextTypedBlind`: a button, a list, a page, a canvas), or the
    /// application is on the
    /// accessibility bus but its focused element, that element's process, its role or its editability did
    /// not answer in time. Nothing when the focus takes text, when the application answers that it has no
    /// focus, or when it is not on the accessibility bus at all (a terminal): that is a definite answer,
    /// remembered for the process, as asking again would cost every later request the whole time-out. The
    /// desktop's focus is read every time: a button it names is refused whatever was remembered.
    [[nodiscard]] std::optional<NonTextFocus> focusedNonTextRole();
    /// Whether the desktop or process `processID` itself names a focused element of that process.
    enum class FocusOwnership { found, none, unknown };
    /// `unknown` when a read was too slow to tell.
    [[nodiscard]] FocusOwnership focusOwnership(qint64 processID);
    /// Whether process `processID` answers accessibility, yet names no focused element of its own (a
    /// definite answer): such an application publishes its fields, so its field was missed, not
    /// unreadable.
    [[nodiscard]] bool focusMissedIn(qint64 processID);
    /// Where keys typed blind must not go, the one rule of both gestures: `focusedNonTextRole`, and, where
    /// no focused element was identified (`focusIdentified` false), `focusMissedIn(processID)`.
    [[nodiscard]] std::optional<NonTextFocus> blindKeysRefusal(qint64 processID, bool focusIdentified);
    /// Whether the focus, an element of process `processID`, is a terminal, which hands keys to its
    /// program as text.
    [[nodiscard]] bool focusIsTerminal(qint64 processID);

    /// A field's text as the user typed it: what a field shows for a typed space (a browser's no-break
    /// space) is a space. Every text read of the focused field comes so.
    [[nodiscard]] static QString asTyped(QString shown);
    /// Whether at least `expectedVisibleTrailingSpaces` spaces sit right before the caret (always for
    /// fewer than 1; 3 asks for the precise triple-space test).
    [[nodiscard]] static bool containsTriggerSpaceArtifact(const QString& text, qint64 caretUTF16,
                                                           int expectedVisibleTrailingSpaces);
    /// Three spaces before the caret, or two after a full stop.
    [[nodiscard]] static bool containsPreciseTripleSpaceArtifact(const QString& text, qint64 caretUTF16);
    /// The text before the selection (without the last `pinyinLength` units) and after it; empty sides
    /// are absent.
    [[nodiscard]] static SplitText splitText(const QString& text, AXRange selectedRange, qint64 pinyinLength);

    /// The failure diagnostics and their per-process sampling.
    [[nodiscard]] AccessibilityFailureDiagnostics& diagnostics() { return m_diagnostics; }

private:
    /// The application, window and sensitivity of the focused element `focused`.
    [[nodiscard]] ContextSnapshot contextMetadataOf(const AccessibilityElement& focused);
    /// The frontmost application's scope where no element has the focus.
    [[nodiscard]] ContextSnapshot contextWithoutFocus();
    /// Where the focus is, or why that is not known.
    struct FocusAnswer {
        AXError error = AXError::success;
        std::optional<AccessibilityElement> element;
    };
    [[nodiscard]] FocusAnswer focusedElementNow();

    struct FocusedElementRead;
    /// A stretch of a field's text as one read took it (offsets in UTF-16 units of `text`).
    struct Stretch {
        QString text;
        qint64 caret = 0;
        qint64 selectionLength = 0;
        qint64 origin = 0;
    };
    /// Where a read says what failed, and of which process.
    struct Diagnosed {
        std::int32_t processID = 0;
    };

    /// The probe, its stretch starting at `from` where that still fits (see `kTextSpanLimit`).
    [[nodiscard]] FocusedTextProbeResult readFocusedText(Nanoseconds messagingTimeout,
                                                         std::optional<qint64> from, SelectionRead selection);
    /// The focused field, cleared for reading, and its process; otherwise the probe's answer.
    struct FocusedField {
        AccessibilityElement element;
        std::int32_t processID = 0;
    };
    [[nodiscard]] std::variant<FocusedField, FocusedTextProbeResult>
    focusedField(Nanoseconds messagingTimeout);
    /// The probe's answer for `field` read as `stretch` (none: the read failed).
    [[nodiscard]] FocusedTextProbeResult probeOf(const FocusedField& field,
                                                 const std::optional<Stretch>& stretch) const;
    /// Whether the probe `probe` shows `snapshot`'s field unchanged; logs a rejection.
    [[nodiscard]] bool matchesSnapshot(const FocusedTextProbeResult& probe,
                                       const FocusedTextProbeSnapshot& snapshot);
    /// The stretch of `element` around its selection; failures are logged when `diagnosed` is given.
    [[nodiscard]] std::optional<Stretch> readStretch(const AccessibilityElement& element, Nanoseconds timeout,
                                                     std::optional<qint64> from,
                                                     std::optional<Diagnosed> diagnosed,
                                                     SelectionRead selection);
    /// The calls of a stretch read as they answered. Touches nothing of the reader's: may be made on
    /// another thread.
    struct StretchCalls {
        struct Failure {
            QString stage;
            std::optional<AXError> error;
            bool present = false;
        };
        std::optional<Failure> failure;
        QStringList pieces; ///< before the selection, the selection, after it
        qint64 origin = 0;
    };
    /// `originAt` says where the read starts for a selection starting at its argument.
    [[nodiscard]] static StretchCalls callStretch(Accessibility& accessibility,
                                                  const AccessibilityElement& element, Nanoseconds timeout,
                                                  const std::function<qint64(qint64)>& originAt,
                                                  SelectionRead selection);
    /// The stretch `calls` took, remembered as the field's latest; a failure logged when `diagnosed`.
    [[nodiscard]] std::optional<Stretch> takeStretch(const AccessibilityElement& element, StretchCalls calls,
                                                     Nanoseconds timeout, std::optional<Diagnosed> diagnosed);
    /// Where a read of `element` with its selection starting at `selectionStart` starts.
    [[nodiscard]] qint64 originFor(const AccessibilityElement& element, qint64 selectionStart,
                                   std::optional<qint64> from) const;
    /// Whether a read starting at `origin` holds a selection starting at `selectionStart`, with at least
    /// `least` before it (or the field's start).
    [[nodiscard]] static bool originFits(qint64 origin, qint64 selectionStart, qint64 least);
    /// Where a read starts that is to start at `from` where that still fits: none of the remembered ones.
    [[nodiscard]] static qint64 originFrom(qint64 selectionStart, std::optional<qint64> from);

    [[nodiscard]] std::optional<AccessibilityElement> copyFocusedElement(const QString& stage,
                                                                         Nanoseconds messagingTimeout);
    [[nodiscard]] bool isLikelyEditableTarget(const AccessibilityElement& element, Nanoseconds timeout);
    [[nodiscard]] FocusedElementRead readFocusedElementForValidation();
    [[nodiscard]] ContextScope scope(const std::optional<RunningApplication>& application,
                                     const std::optional<AccessibilityElement>& window);
    [[nodiscard]] bool isSecureInputOrSensitiveFrontmost() const;
    [[nodiscard]] bool isSecureRole(const AccessibilityElement& element, Nanoseconds timeout);
    [[nodiscard]] std::optional<QString> readString(const AccessibilityElement& element,
                                                    const QString& attribute, Nanoseconds timeout);
    [[nodiscard]] std::int32_t processOf(const AccessibilityElement& element, Nanoseconds timeout);
    void logInlineRejection(const QString& reason, const QVariantMap& extra = {});

    Environment m_env;
    Logger& m_logger;
    AccessibilityFailureDiagnostics m_diagnostics;
    /// Processes not on the accessibility bus, whose own focus is not asked again (see focusedNonTextRole).
    QSet<qint64> m_focusUntold;
    /// Where the last reads of a few fields' text started, the latest first (a field left and come back
    /// to reads as before).
    struct TextOrigin {
        AccessibilityElement element;
        qint64 origin = 0;
    };
    static constexpr qsizetype kRememberedOrigins = 8;
    QList<TextOrigin> m_textOrigins;
    /// The read under way failed for want of an answer in time (see `FocusedTextProbeResult::unanswered`).
    bool m_unanswered = false;
};

} // namespace quill
