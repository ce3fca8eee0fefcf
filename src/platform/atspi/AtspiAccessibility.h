#pragma once

#include "platform/Accessibility.h"
#include "platform/AccessibilityTrust.h"
#include "platform/FocusedProcess.h"
#include "platform/atspi/AtspiCaretHolder.h"
#include "platform/atspi/AtspiConnection.h"
#include "platform/atspi/AtspiObjectRef.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quill::atspi {

class AccessibilityStatus;
class AtspiFocusTracker;
enum class AtspiAttribute;

/// Accessibility over AT-SPI 2, on our own connection to the accessibility bus. Calls may come from
/// any thread; each waits at most its own time-out (a hung application reads as `cannotComplete`),
/// and the focus is followed from events on a thread of its own. Offsets are converted from the
/// toolkit's units (Qt: UTF-16, GTK and browsers: code points) to UTF-16. The bus is reached lazily, on
/// a thread of its own: when it is missing, calls fail with `apiDisabled` until it appears, and while it
/// is still being reached, with `cannotComplete`.
class AtspiAccessibility final : public Accessibility {
public:
    /// `status` (which must outlive this object) stands in for the per-application switches that
    /// Chromium and Electron need.
    explicit AtspiAccessibility(AccessibilityStatus& status);
    ~AtspiAccessibility() override;
    AtspiAccessibility(const AtspiAccessibility&) = delete;
    AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

    // Accessibility
    [[nodiscard]] AccessibilityElement systemWideElement() const override;
    [[nodiscard]] AccessibilityElement applicationElement(qint64 pid) const override;
    [[nodiscard]] Read<AccessibilityValue> copyAttribute(const AccessibilityElement& element,
                                                         const QString& attribute,
                                                         Nanoseconds timeout) override;
    [[nodiscard]] Read<bool> isAttributeSettable(const AccessibilityElement& element,
                                                 const QString& attribute, Nanoseconds timeout) override;
    [[nodiscard]] AXError setAttribute(const AccessibilityElement& element, const QString& attribute,
                                       const AccessibilityValue& value, Nanoseconds timeout) override;
    [[nodiscard]] Read<qint64> processID(const AccessibilityElement& element, Nanoseconds timeout) override;
    [[nodiscard]] Read<QStringList> copyTextPieces(const AccessibilityElement& element,
                                                   const QList<qint64>& offsets,
                                                   Nanoseconds timeout) override;
    void setFocusObserver(std::function<void()> observer) override;
    /// Counted from the text and caret events the element's application sends.
    [[nodiscard]] std::optional<std::uint64_t> textChangeCount(const AccessibilityElement& element) override;

    /// The process that holds the keyboard focus (see FocusedProcess). With `focusedProcess` naming a process
    /// that has no application on the bus (a terminal), a look for the desktop's focus answers none at once,
    /// asking no application.
    void setFocusedProcess(FocusedProcess focusedProcess);

    /// The element's frame in screen coordinates (for placing toasts).
    [[nodiscard]] Read<QRect> frame(const AccessibilityElement& element, Nanoseconds timeout);
    /// The caret's rectangle in screen coordinates, when the element has text.
    [[nodiscard]] Read<QRect> caretBounds(const AccessibilityElement& element, Nanoseconds timeout);

    /// Whether the accessibility bus answers (connecting if needed) within `timeout`.
    [[nodiscard]] bool isBusReachable(Nanoseconds timeout);
    /// The same question told apart: `granted` when the bus answers, `unknown` when it is still being
    /// reached or gives no answer in time (a busy session), `revoked` when it refuses or is missing.
    [[nodiscard]] AccessibilityTrust busReachability(Nanoseconds timeout);

private:
    using ValueRead = Read<AccessibilityValue>;
    struct Session;
    /// A selection (empty at the caret) in the toolkit's own offsets, and how many the field reported.
    struct ToolkitSelection {
        qint64 start = 0;
        qint64 end = 0;
        int count = 0;
    };

    /// The open session, waiting for an opening until `deadline`; none, with `unavailable` set to why
    /// (`cannotComplete` while it is still opening, `apiDisabled` when the bus cannot be reached).
    [[nodiscard]] std::shared_ptr<Session> session(Deadline deadline, AXError& unavailable);
    /// On `m_opener`: connects to the bus and subscribes to focus events.
    void openSession();
    [[nodiscard]] static Deadline deadlineFor(Nanoseconds timeout);

    [[nodiscard]] ValueRead readObject(Session& session, const AtspiObjectRef& ref, AtspiAttribute attribute,
                                       Deadline deadline);
    [[nodiscard]] ValueRead readApplication(Session& session, qint64 pid, AtspiAttribute attribute,
                                            Deadline deadline);
    [[nodiscard]] ValueRead focusedElement(Session& session, const std::optional<QString>& applicationBus,
                                           Deadline deadline);
    /// The application holding the keyboard focus as the window system tells (`focusedProcess`): its bus
    /// when it is on the accessibility bus, `outsideTheBus` when it is certainly not (see
    /// `focusOutsideTheBus`); neither when that is not known. `tracked`: the focus the events told of last.
    struct FrontApplication {
        std::optional<QString> bus;
        bool outsideTheBus = false;
    };
    [[nodiscard]] FrontApplication
    frontApplication(Session& session, const std::optional<AtspiObjectRef>& tracked, Deadline deadline);
    /// The newest object of application `bus` that told of gaining the focus (but `asked`) and is focused
    /// now; `noValue` when none is.
    [[nodiscard]] ValueRead recentFocusOf(Session& session, const QString& bus,
                                          const std::optional<AtspiObjectRef>& asked, Deadline deadline);
    /// The focus found by a walk of application `bus` (see `atspi::walkApplication`); `notImplemented` when
    /// the application publishes nothing below its windows (its accessibility is off).
    [[nodiscard]] ValueRead walkApplication(Session& session, const QString& bus, Deadline deadline);
    [[nodiscard]] ValueRead walkForFocus(Session& session, QList<AtspiObjectRef> roots, Deadline deadline);
    /// `focused` (with `states`), or the text typed into it goes to (see `AtspiFocusResolution`);
    /// `cannotComplete` when that is not known by `deadline`.
    [[nodiscard]] ValueRead focusedTextWithin(Session& session, const AtspiObjectRef& focused,
                                              const QList<uint>& states, Deadline deadline);
    /// The object below `ref` that holds its caret (see `atspi::caretHolderWithin`), the one found last
    /// asked first.
    [[nodiscard]] Read<AtspiObjectRef>
    caretHolderWithin(Session& session, AtspiObjectRef ref, Deadline deadline,
                      const std::optional<AtspiTextTree::Probe>& known = {});
    [[nodiscard]] ValueRead windowOf(Session& session, AtspiObjectRef ref, Deadline deadline);
    /// The window holding `ref`: its ancestor just below the application.
    [[nodiscard]] Read<AtspiObjectRef> topLevelOf(Session& session, AtspiObjectRef ref, Deadline deadline);
    [[nodiscard]] ValueRead focusedWindowOf(Session& session, const AtspiObjectRef& application,
                                            Deadline deadline);
    /// The application's active window, or its only one.
    [[nodiscard]] Read<AtspiObjectRef> activeWindowOf(Session& session, const AtspiObjectRef& application,
                                                      Deadline deadline);
    /// Where the text of `field` is read (see `caretHolderWithin`), remembered for the next read.
    [[nodiscard]] Read<AtspiObjectRef> textHolderOf(Session& session, const AtspiObjectRef& field,
                                                    Deadline deadline);
    /// The whole text of `field`, read where it keeps it.
    [[nodiscard]] ValueRead readValue(Session& session, const AtspiObjectRef& field, Deadline deadline);
    /// The selection of `field` in UTF-16, from the text before its end only.
    [[nodiscard]] ValueRead readSelectedRange(Session& session, const AtspiObjectRef& field,
                                              Deadline deadline);
    /// Whether a read asks how many selections a text has, or takes its caret alone.
    enum class SelectionCount { asked, skipped };
    /// The caret and the number of selections of a text, asked together (answered by `selectionAnswered`).
    struct SelectionAsked {
        AtspiPending caret;
        std::optional<AtspiPending> count; ///< nothing: not asked, read as none
    };
    [[nodiscard]] static SelectionAsked askSelection(Session& session, const AtspiObjectRef& holder,
                                                     Deadline deadline,
                                                     SelectionCount count = SelectionCount::asked);
    /// The selection `asked` found: its offsets, asked only where there is one, else the caret twice.
    [[nodiscard]] static Read<ToolkitSelection> selectionAnswered(Session& session,
                                                                  const AtspiObjectRef& holder,
                                                                  const SelectionAsked& asked,
                                                                  Deadline deadline);
    [[nodiscard]] Read<ToolkitSelection> readToolkitSelection(Session& session, const AtspiObjectRef& holder,
                                                              Deadline deadline);
    /// The selection of `field` (or of the block holding its caret) in the toolkit's own offsets, without
    /// its text; with `count` skipped, its caret alone.
    [[nodiscard]] ValueRead readSelectionMark(Session& session, const AtspiObjectRef& field,
                                              Deadline deadline, SelectionCount count);
    /// Where the text of `field` is read from now on (see `caretHolderWithin`).
    static void rememberHolder(Session& session, const AtspiObjectRef& field, const AtspiObjectRef& holder);
    [[nodiscard]] AXError writeSelection(Session& session, const AtspiObjectRef& ref, AXRange range,
                                         Deadline deadline);
    [[nodiscard]] Read<QList<AtspiObjectRef>> children(Session& session, const AtspiObjectRef& ref,
                                                       Deadline deadline);
    [[nodiscard]] Read<QString> applicationBus(Session& session, qint64 pid, Deadline deadline);
    [[nodiscard]] Read<qint64> pidOfBus(Session& session, const QString& bus, Deadline deadline);

    AccessibilityStatus& m_status;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_opening = false;
    std::thread m_opener;
    std::shared_ptr<Session> m_session;
    QHash<QString, qint64> m_pidByBus;
    FocusedProcess m_focusedProcess; ///< guarded by `m_mutex`
    /// Hands a focus notice from the tracker's thread to the main thread (empty: none wanted).
    std::function<void()> m_onFocusGained;
};

} // namespace quill::atspi
