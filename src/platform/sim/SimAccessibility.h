#pragma once

#include "core/async/Clock.h"
#include "platform/Accessibility.h"
#include "platform/Observation.h"
#include "platform/sim/SimFocusedField.h"

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quill {
class Workspace;
}

namespace quill::sim {

/// Accessibility of the simulated desktop. Every running application has an application element, a main
/// window and, until a test says otherwise, one text field as its focused element; that field's value
/// and selection are the desktop's focused field. Tests add elements (any role, password fields,
/// elements without a value), move the focus, inject errors and latencies, and choose when an
/// application exposes its focused element at all. Calls slower than their time-out fail with
/// `cannotComplete`; every call is recorded with its time-out.
class SimAccessibility final : public Accessibility {
public:
    using ElementID = quint64;

    /// When an application exposes its focused element.
    enum class Readability {
        readable,
        afterRolePrewarm,           ///< once its application element's role has been read
        afterManualAccessibility,   ///< once "AXManualAccessibility" has been set on
        afterEnhancedUserInterface, ///< `enhancedDelay` after "AXEnhancedUserInterface" was set on
        never,
    };

    /// Per-application accessibility; tests change the fields directly.
    struct Application {
        /// Off: the application is not on the accessibility bus at all; nothing of it answers.
        bool answers = true;
        Readability readability = Readability::readable;
        Nanoseconds enhancedDelay = std::chrono::seconds(1);
        bool manualSupported = true;
        bool manualSettable = true;
        bool manualOn = false;
        bool enhancedSupported = true;
        bool enhancedSettable = true;
        bool enhancedOn = false;
        /// How long each call to this application takes.
        Nanoseconds latency{0};
        /// How far the text, caret and selection it reports (and its reports of their changes) trail
        /// what its fields show, as a browser's accessibility tree trails its screen.
        Nanoseconds textLag{0};
        // Filled in by the simulator.
        bool roleRead = false;
        std::optional<Nanoseconds> enhancedSetAt;
    };

    struct Element {
        qint64 pid = 0;
        QString role = QStringLiteral("AXTextField");
        QString subrole;               ///< empty: no subrole
        std::optional<bool> editable;  ///< absent: no "AXEditable" attribute
        bool showsFocusedField = true; ///< value and selected range are one of the desktop's text buffers
        /// The text buffer it shows (the desktop's default field unless the element has its own).
        SimFocusedField::BufferID buffer = SimFocusedField::kDefaultBuffer;
        bool valueSettable = true;
        QString title;                   ///< "AXTitle" (windows)
        std::optional<ElementID> window; ///< "AXWindow"
    };

    /// One call as the simulator saw it. A read of text pieces counts as a "copy" of "AXValue".
    struct Call {
        QString operation; ///< "copy", "settable", "set", "pid"
        QString attribute; ///< empty for "pid"
        Nanoseconds timeout;
        /// Characters of text handed over (a whole value, the pieces asked for, or the text before a range's
        /// end read in UTF-16).
        qint64 fetched = 0;
    };

    SimAccessibility(const Clock& clock, const Workspace& workspace, SimFocusedField& field);
    ~SimAccessibility() override;
    SimAccessibility(const SimAccessibility&) = delete;
    SimAccessibility& operator=(const SimAccessibility&) = delete;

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
    /// Offsets count UTF-16 units, as the simulated field's selection mark does. An override of "AXValue"
    /// answers for the pieces too (an error, or a value that is no text; a text is cut in pieces).
    [[nodiscard]] Read<QStringList> copyTextPieces(const AccessibilityElement& element,
                                                   const QList<qint64>& offsets,
                                                   Nanoseconds timeout) override;
    [[nodiscard]] Read<qint64> processID(const AccessibilityElement& element, Nanoseconds timeout) override;
    /// The changes of the element's text buffer reported so far (each edit of text, caret or selection
    /// counts once, `textLag` after it showed).
    [[nodiscard]] std::optional<std::uint64_t> textChangeCount(const AccessibilityElement& element) override;

    // Driving the simulation.
    [[nodiscard]] Application& application(qint64 pid);
    /// The text field the application starts with (its focused element until changed).
    [[nodiscard]] ElementID textField(qint64 pid);
    [[nodiscard]] ElementID mainWindow(qint64 pid);
    ElementID addElement(const Element& element);
    [[nodiscard]] Element& element(ElementID id);
    /// A handle to `id`, as a backend would hand it out.
    [[nodiscard]] AccessibilityElement handle(ElementID id) const;
    /// The element stops existing: reads of it fail with `invalidUIElement`.
    void removeElement(ElementID id);
    /// Another text field of the application's main window with a text buffer of its own.
    ElementID addTextField(qint64 pid, const QString& text = {});
    /// The application's focused element; nothing: it has none. Later key presses edit its buffer, and
    /// the focus observers hear of the move (the application moved the focus, no input involved).
    void setFocusedElement(qint64 pid, std::optional<ElementID> id);
    /// Called after every focus move with the application and its new focused element.
    [[nodiscard]] std::unique_ptr<Observation>
    observeFocusChanges(std::function<void(qint64 pid, std::optional<ElementID> id)> callback);
    void setFocusObserver(std::function<void()> observer) override { m_focusObserver = std::move(observer); }
    /// The text an element shows (its buffer's).
    [[nodiscard]] QString text(ElementID id) const;
    /// Replaces the application's text field by a new element (same role, same text): the field was
    /// re-created. Returns the new element, now focused.
    ElementID recreateTextField(qint64 pid);
    /// The system-wide focused element, instead of the frontmost application's (nothing: back to that).
    void setSystemWideFocus(std::optional<ElementID> id);
    /// The next reads of `attribute` on the element answer `read` instead (errors, values of other types).
    /// The selection mark reads as the selected range does, unless overridden itself; the caret mark as
    /// where either ends.
    void overrideAttribute(ElementID id, const QString& attribute, Read<AccessibilityValue> read);
    void overrideSystemWideAttribute(const QString& attribute, Read<AccessibilityValue> read);
    void overrideApplicationAttribute(qint64 pid, const QString& attribute, Read<AccessibilityValue> read);
    /// Reading the element's process fails with `error`.
    void failProcessID(ElementID id, AXError error);

    /// Called at the start of every call, before it is answered (to change the desktop mid-sequence).
    void setCallObserver(std::function<void(const Call&)> observer) { m_callObserver = std::move(observer); }
    [[nodiscard]] const QList<Call>& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    /// Time the callers would have spent blocked in calls.
    [[nodiscard]] Nanoseconds blockedTime() const { return m_blocked; }
    /// Told of each call's blocked time as it is spent, so that a test clock can let it pass (without it
    /// a slow application costs its callers no time).
    void setBlockingObserver(std::function<void(Nanoseconds)> observer) {
        m_blockingObserver = std::move(observer);
    }
    /// Whether the focused element of `pid` is exposed now.
    [[nodiscard]] bool isReadable(qint64 pid);

private:
    struct Ref;
    class Node;
    struct Override {
        Read<AccessibilityValue> read;
    };

    [[nodiscard]] std::optional<Ref> resolve(const AccessibilityElement& element) const;
    [[nodiscard]] qint64 ownerPID(const Ref& ref) const;
    /// Records the call; false when it runs into its time-out.
    [[nodiscard]] bool begin(const QString& operation, const QString& attribute, const Ref& ref,
                             Nanoseconds timeout);
    [[nodiscard]] std::optional<ElementID> focusedElement(qint64 pid);
    [[nodiscard]] std::optional<ElementID> systemWideFocus();
    [[nodiscard]] Read<AccessibilityValue> readApplication(qint64 pid, const QString& attribute);
    [[nodiscard]] Read<AccessibilityValue> readElement(ElementID id, const QString& attribute);
    /// What the element's application reports of its buffer now (its state `textLag` ago).
    [[nodiscard]] SimFocusedField::State reportedState(const Element& element) const;
    void noteChange(SimFocusedField::BufferID id, const SimFocusedField::State& before);

    /// A buffer's state from `at` on; the first one of a buffer stands from the beginning.
    struct Shown {
        Nanoseconds at;
        SimFocusedField::State state;
    };

    const Clock& m_clock;
    const Workspace& m_workspace;
    SimFocusedField& m_field;
    QHash<qint64, Application> m_applications;
    QHash<ElementID, Element> m_elements;
    QHash<qint64, ElementID> m_textFields;
    QHash<qint64, ElementID> m_windows;
    QHash<qint64, std::optional<ElementID>> m_focus;
    std::optional<ElementID> m_systemWideFocus;
    QHash<QString, Override> m_overrides; ///< key: element key + attribute
    QHash<ElementID, AXError> m_processIDErrors;
    using FocusObservers = std::map<quint64, std::function<void(qint64, std::optional<ElementID>)>>;
    std::shared_ptr<FocusObservers> m_focusObservers = std::make_shared<FocusObservers>();
    std::function<void()> m_focusObserver;
    quint64 m_nextObserverID = 1;
    ElementID m_nextID = 1;
    QList<Call> m_calls;
    std::function<void(const Call&)> m_callObserver;
    std::function<void(Nanoseconds)> m_blockingObserver;
    Nanoseconds m_blocked{0};
    QHash<SimFocusedField::BufferID, std::deque<Shown>> m_shown;
};

} // namespace quill::sim
