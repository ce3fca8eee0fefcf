/*
 * Stands in for a desktop's accessibility service, entirely in memory. Each call turns its handle
 * into a kind and an id, is recorded and charged its application's latency in `begin`, and is then
 * answered from the application and element tables; attribute and text reads can also be answered
 * by an override. Text, caret and selection are not stored here: elements name a buffer of the
 * shared `SimFocusedField`, whose changes come back through an observer and are kept with their
 * times, so that an application can report its text late. Application states, main windows and
 * first text fields come into being when first asked for.
 */
#include "platform/sim/SimAccessibility.h"

#include "platform/AXAttribute.h"
#include "platform/Workspace.h"
#include "platform/sim/SimFocusedField.h"

#include <algorithm>
#include <functional>

namespace quill::sim {

// What a handle refers to, by number only. It holds no pointer into the element table, so a handle
// outlives its element, and later calls look the id up again and find it gone. The system-wide
// element uses id 0.
struct SimAccessibility::Ref {
    enum class Kind { systemWide, application, element };
    Kind kind = Kind::element;
    qint64 id = 0; ///< pid of an application element, id of an element

    friend bool operator==(const Ref&, const Ref&) = default;
};

class SimAccessibility::Node final : public AccessibilityElement::Node {
public:
    explicit Node(Ref ref)
        : m_ref(ref) {}

    [[nodiscard]] bool equals(const AccessibilityElement::Node& other) const override {
        // A node of another class gives a null pointer here and so compares unequal.
        const auto* node = dynamic_cast<const Node*>(&other);
        return node != nullptr && node->m_ref == m_ref;
    }
    [[nodiscard]] std::size_t hash() const override {
        // The kind goes into the hash because pids and element ids overlap: application 7 and
        // element 7 are different targets. Where `std::hash` returns the integer itself they hash
        // to 7 * 31 + 1 = 218 and 7 * 31 + 2 = 219.
        return std::hash<qint64>{}(m_ref.id) * 31 + static_cast<std::size_t>(m_ref.kind);
    }
    [[nodiscard]] const Ref& ref() const { return m_ref; }

private:
    Ref m_ref;
};

namespace {

using ValueRead = Accessibility::Read<AccessibilityValue>;

ValueRead failed(AXError error) {
    return {error, std::nullopt};
}
ValueRead answer(AccessibilityValue value) {
    return {AXError::success, std::move(value)};
}

QString overrideKey(const QString& element, const QString& attribute) {
    return element + u'|' + attribute;
}

/// The caret mark a selection read stands for: where the selection ends (failures and other values as
/// they are).
ValueRead caretOf(const ValueRead& selection) {
    // A selection of 3 units at offset 4 gives the empty range at 7. An error or a value that is
    // no range passes through unchanged, so an injected failure reaches caret reads too.
    const auto range = selection.value ? selection.value->range() : std::nullopt;
    return range ? answer(AXRange{range->location + range->length, 0}) : selection;
}

} // namespace

SimAccessibility::SimAccessibility(const Clock& clock, const Workspace& workspace, SimFocusedField& field)
    : m_clock(clock)
    , m_workspace(workspace)
    , m_field(field) {
    // The callback captures `this`, so the destructor has to take it back. The field is held by
    // reference and must therefore outlive this object.
    m_field.setChangeObserver([this](SimFocusedField::BufferID id, const SimFocusedField::State& before) {
        noteChange(id, before);
    });
}

SimAccessibility::~SimAccessibility() {
    m_field.setChangeObserver({});
}

namespace {
/// Changes kept per buffer: enough for any lag a test models.
constexpr std::size_t kShownDepth = 4096;
} // namespace

// Builds the history that lagging reads look into. A buffer's first change stores two entries: if
// "a" becomes "ab" at 100 ms, the state before it is entered at the minimum time and "ab" at 100
// ms. Without the first entry, a read reaching back before 100 ms would find no older text.
void SimAccessibility::noteChange(SimFocusedField::BufferID id, const SimFocusedField::State& before) {
    auto& shown = m_shown[id];
    if (shown.empty()) {
        shown.push_back({Nanoseconds::min(), before});
    }
    shown.push_back({m_clock.uptime(), m_field.bufferState(id)});
    // The oldest entries go first, including the one at the minimum time. From then on
    // `reportedState` falls back to the oldest state still kept.
    while (shown.size() > kShownDepth) {
        shown.pop_front();
    }
}

SimFocusedField::State SimAccessibility::reportedState(const Element& element) const {
    const auto application = m_applications.constFind(element.pid);
    const Nanoseconds lag = application == m_applications.cend() ? Nanoseconds::zero() : application->textLag;
    const auto shown = m_shown.constFind(element.buffer);
    // Without a lag the live buffer is the answer. The same holds for a buffer with no recorded
    // change, since its present state is also its past one.
    if (lag <= Nanoseconds::zero() || shown == m_shown.cend() || shown->empty()) {
        return m_field.bufferState(element.buffer);
    }
    const Nanoseconds reportedAt = m_clock.uptime() - lag;
    // Takes the last state that showed at or before `reportedAt`. With changes at 100 and 130 ms,
    // a lag of 50 ms and an uptime of 160 ms, the limit is 110 ms and the state of 100 ms is
    // reported. Stopping at the first later entry relies on entries being appended in clock order.
    auto state = shown->front().state;
    for (const auto& entry : *shown) {
        if (entry.at > reportedAt) {
            break;
        }
        state = entry.state;
    }
    return state;
}

// Counts with the same time limit as `reportedState`, so a change is counted just when its text
// becomes readable. It does not go through `begin`: asking is not recorded and costs no time.
// Handles to anything but an existing element that shows a text buffer give no count.
std::optional<std::uint64_t> SimAccessibility::textChangeCount(const AccessibilityElement& element) {
    const auto ref = resolve(element);
    if (!ref || ref->kind != Ref::Kind::element) {
        return std::nullopt;
    }
    const auto it = m_elements.constFind(static_cast<ElementID>(ref->id));
    if (it == m_elements.cend() || !it->showsFocusedField) {
        return std::nullopt;
    }
    const auto application = m_applications.constFind(it->pid);
    const Nanoseconds lag = application == m_applications.cend() ? Nanoseconds::zero() : application->textLag;
    const Nanoseconds reportedAt = m_clock.uptime() - lag;
    std::uint64_t count = 0;
    for (const auto& entry : m_shown.value(it->buffer)) {
        // The entry at the minimum time is the state before the first change, not a change itself,
        // and must not be counted.
        if (entry.at != Nanoseconds::min() && entry.at <= reportedAt) {
            count += 1;
        }
    }
    return count;
}

AccessibilityElement SimAccessibility::systemWideElement() const {
    return AccessibilityElement(std::make_shared<const Node>(Ref{Ref::Kind::systemWide, 0}));
}

AccessibilityElement SimAccessibility::applicationElement(qint64 pid) const {
    if (pid < 1) {
        return {};
    }
    return AccessibilityElement(std::make_shared<const Node>(Ref{Ref::Kind::application, pid}));
}

// The id is not checked here. A handle to an element that does not exist can be made, and the
// calls that look it up report `invalidUIElement`.
AccessibilityElement SimAccessibility::handle(ElementID id) const {
    return AccessibilityElement(
        std::make_shared<const Node>(Ref{Ref::Kind::element, static_cast<qint64>(id)}));
}

std::optional<SimAccessibility::Ref> SimAccessibility::resolve(const AccessibilityElement& element) const {
    // Gives nothing for a null node or one of another class. The reading and writing calls then
    // return `illegalArgument` before `begin`, so such a call is neither recorded nor charged.
    const auto* node = dynamic_cast<const Node*>(element.node());
    return node ? std::optional(node->ref()) : std::nullopt;
}

// Finds the application whose latency a call is charged with. A system-wide call counts against
// the frontmost application; 0 means no owner, as for a removed element.
qint64 SimAccessibility::ownerPID(const Ref& ref) const {
    switch (ref.kind) {
    case Ref::Kind::systemWide: {
        const auto front = m_workspace.frontmostApplication();
        return front ? front->pid : 0;
    }
    case Ref::Kind::application:
        return ref.id;
    case Ref::Kind::element: {
        const auto it = m_elements.constFind(static_cast<ElementID>(ref.id));
        return it == m_elements.cend() ? 0 : it->pid;
    }
    }
    return 0;
}

// Every call that passes its argument checks comes through here before it is answered. A latency
// of 200 ms with a time-out of 200 ms is still answered and blocks for 200 ms; a latency of 300 ms
// fails and blocks only for the 200 ms the caller was willing to wait.
bool SimAccessibility::begin(const QString& operation, const QString& attribute, const Ref& ref,
                             Nanoseconds timeout) {
    m_calls.append({operation, attribute, timeout});
    if (m_callObserver) {
        m_callObserver(m_calls.last());
    }
    // Looked up after the call observer has run, because the observer may change the frontmost
    // application, remove the element or alter the latency, and this call has to feel that
    // already.
    const auto pid = ownerPID(ref);
    const auto latency = m_applications.contains(pid) ? m_applications.value(pid).latency : Nanoseconds{0};
    const bool answered = latency <= timeout;
    // A negative time-out would otherwise reduce the total blocked time; it counts as no wait.
    const Nanoseconds blocked = answered ? latency : std::max(timeout, Nanoseconds{0});
    m_blocked += blocked;
    if (m_blockingObserver && blocked > Nanoseconds::zero()) {
        m_blockingObserver(blocked);
    }
    return answered;
}

// Creates the default state on first use. The reference points into a hash, so don't hold it while
// states of other applications may be added.
SimAccessibility::Application& SimAccessibility::application(qint64 pid) {
    return m_applications[pid];
}

// Made once per application and then looked up, so repeated reads give equal handles. The title is
// the application's name at the moment of creation, or empty if it is not running then.
SimAccessibility::ElementID SimAccessibility::mainWindow(qint64 pid) {
    if (const auto it = m_windows.constFind(pid); it != m_windows.cend()) {
        return *it;
    }
    const auto app = m_workspace.runningApplication(pid);
    Element window;
    window.pid = pid;
    window.role = ax::kRoleWindow;
    window.showsFocusedField = false;
    window.valueSettable = false;
    window.title = app ? app->localizedName : QString();
    const auto id = addElement(window);
    m_windows.insert(pid, id);
    return id;
}

SimAccessibility::ElementID SimAccessibility::textField(qint64 pid) {
    if (const auto it = m_textFields.constFind(pid); it != m_textFields.cend()) {
        return *it;
    }
    // The buffer stays at its default, so the first text fields of all applications show the same
    // desktop text. `addTextField` is the way to get separate text.
    Element field;
    field.pid = pid;
    field.window = mainWindow(pid);
    const auto id = addElement(field);
    m_textFields.insert(pid, id);
    return id;
}

// Ids only count up and are not given out again, so a handle to a removed element can't come to
// mean a newer one.
SimAccessibility::ElementID SimAccessibility::addElement(const Element& element) {
    const auto id = m_nextID++;
    m_elements.insert(id, element);
    return id;
}

SimAccessibility::Element& SimAccessibility::element(ElementID id) {
    return m_elements[id];
}

void SimAccessibility::removeElement(ElementID id) {
    // Only the table entry goes. Focus, the window and text field lookups and overrides keep the
    // old id, so an application focused on the element still hands out a handle to it, and an
    // overridden attribute still answers.
    m_elements.remove(id);
}

SimAccessibility::ElementID SimAccessibility::addTextField(qint64 pid, const QString& text) {
    Element field;
    field.pid = pid;
    field.window = mainWindow(pid);
    const auto id = addElement(field);
    // The element's own id serves as its buffer's id, which keeps buffers of added fields apart.
    // It is known only after `addElement`, so the buffer can't be set before.
    m_elements[id].buffer = id;
    m_field.setBufferText(id, text);
    return id;
}

QString SimAccessibility::text(ElementID id) const {
    const auto it = m_elements.constFind(id);
    return it == m_elements.cend() ? QString() : m_field.bufferText(it->buffer);
}

namespace {

// Ends one focus observation when destroyed. It holds the observer map weakly, so it may outlive
// the simulator and then does nothing.
class FocusObservation final : public Observation {
public:
    using Observers = std::map<quint64, std::function<void(qint64, std::optional<quint64>)>>;
    FocusObservation(std::weak_ptr<Observers> observers, quint64 id)
        : m_observers(std::move(observers))
        , m_id(id) {}
    ~FocusObservation() override {
        if (auto observers = m_observers.lock()) {
            observers->erase(m_id);
        }
    }

private:
    std::weak_ptr<Observers> m_observers;
    quint64 m_id;
};

} // namespace

std::unique_ptr<Observation>
SimAccessibility::observeFocusChanges(std::function<void(qint64 pid, std::optional<ElementID> id)> callback) {
    const auto id = m_nextObserverID++;
    m_focusObservers->emplace(id, std::move(callback));
    return std::make_unique<FocusObservation>(m_focusObservers, id);
}

void SimAccessibility::setFocusedElement(qint64 pid, std::optional<ElementID> id) {
    // An empty id is stored as well: it means the application has no focus, while a missing entry
    // makes `focusedElement` fall back to the first text field.
    m_focus.insert(pid, id);
    const auto it = id ? m_elements.constFind(*id) : m_elements.cend();
    // Moved before anyone is told, so that input sent from an observer already edits the new
    // buffer. An element without text, or no element at all, sends the input to the default
    // buffer.
    m_field.focusBuffer(it != m_elements.cend() && it->showsFocusedField ? it->buffer
                                                                         : SimFocusedField::kDefaultBuffer);
    // A copy: an observer may end its own observation.
    const auto observers = *m_focusObservers;
    for (const auto& [key, callback] : observers) {
        // A callback may also end the observation of one that is still to come in the copy; that
        // one must no longer be called. Observers added during the loop hear only of later moves.
        if (m_focusObservers->contains(key)) {
            callback(pid, id);
        }
    }
    if (id && m_focusObserver) {
        // Copied so that the callback can replace the observer without destroying the function
        // that is running. It is not told when the focus goes to nothing.
        const auto observer = m_focusObserver;
        observer();
    }
}

// The copy keeps buffer and window, so the text survives under a new id, while old handles fail
// and overrides of the old id do not carry over. The new id is entered before the focus moves, so
// observers asking for `textField` get the new one.
SimAccessibility::ElementID SimAccessibility::recreateTextField(qint64 pid) {
    const auto old = textField(pid);
    auto copy = m_elements.value(old);
    m_elements.remove(old);
    const auto id = addElement(copy);
    m_textFields.insert(pid, id);
    setFocusedElement(pid, id);
    return id;
}

void SimAccessibility::setSystemWideFocus(std::optional<ElementID> id) {
    m_systemWideFocus = id;
}

void SimAccessibility::overrideAttribute(ElementID id, const QString& attribute,
                                         Read<AccessibilityValue> read) {
    // The prefix keeps targets with equal numbers apart: "e7|AXValue" is element 7, "a7|AXValue"
    // would be application 7, and "s" is the system-wide element. `copyAttribute` builds the same
    // keys, so both places have to change together.
    m_overrides.insert(overrideKey(QStringLiteral("e%1").arg(id), attribute), {std::move(read)});
}

void SimAccessibility::overrideSystemWideAttribute(const QString& attribute, Read<AccessibilityValue> read) {
    m_overrides.insert(overrideKey(QStringLiteral("s"), attribute), {std::move(read)});
}

void SimAccessibility::overrideApplicationAttribute(qint64 pid, const QString& attribute,
                                                    Read<AccessibilityValue> read) {
    m_overrides.insert(overrideKey(QStringLiteral("a%1").arg(pid), attribute), {std::move(read)});
}

void SimAccessibility::failProcessID(ElementID id, AXError error) {
    m_processIDErrors.insert(id, error);
}

bool SimAccessibility::isReadable(qint64 pid) {
    const auto& app = application(pid);
    if (!app.answers) {
        return false;
    }
    switch (app.readability) {
    case Readability::readable:
        return true;
    case Readability::afterRolePrewarm:
        return app.roleRead;
    case Readability::afterManualAccessibility:
        return app.manualOn;
    case Readability::afterEnhancedUserInterface:
        // Set on at 5 s with a delay of 1 s, the element is exposed from 6 s on, that moment
        // included. If the flag was turned on directly in the state, there is no set time and no
        // delay.
        return app.enhancedOn &&
               (!app.enhancedSetAt || m_clock.uptime() >= *app.enhancedSetAt + app.enhancedDelay);
    case Readability::never:
        return false;
    }
    return false;
}

std::optional<SimAccessibility::ElementID> SimAccessibility::focusedElement(qint64 pid) {
    if (const auto it = m_focus.constFind(pid); it != m_focus.cend()) {
        return *it;
    }
    return textField(pid);
}

std::optional<SimAccessibility::ElementID> SimAccessibility::systemWideFocus() {
    // An explicitly set focus wins without regard to the frontmost application or its readability.
    if (m_systemWideFocus) {
        return m_systemWideFocus;
    }
    const auto front = m_workspace.frontmostApplication();
    if (!front || !isReadable(front->pid)) {
        return std::nullopt;
    }
    return focusedElement(front->pid);
}

Accessibility::Read<AccessibilityValue> SimAccessibility::readApplication(qint64 pid,
                                                                          const QString& attribute) {
    const auto app = m_workspace.runningApplication(pid);
    if (!app) {
        return failed(AXError::invalidUIElement);
    }
    auto& state = application(pid);
    if (!state.answers) {
        return failed(AXError::invalidUIElement);
    }
    if (attribute == ax::kRole) {
        // Reading the role has a lasting effect: it opens `afterRolePrewarm` applications. An
        // overridden role is answered in `copyAttribute` and never gets here, so it does not open
        // them.
        state.roleRead = true;
        return answer(ax::kRoleApplication);
    }
    if (attribute == ax::kTitle) {
        return answer(app->localizedName);
    }
    if (attribute == ax::kFocusedUIElement || attribute == ax::kFocusedWindow) {
        if (!isReadable(pid)) {
            return failed(AXError::noValue);
        }
        const auto id =
            attribute == ax::kFocusedWindow ? std::optional(mainWindow(pid)) : focusedElement(pid);
        return id ? answer(handle(*id)) : failed(AXError::noValue);
    }
    if (attribute == ax::kManualAccessibility) {
        return state.manualSupported ? answer(AccessibilityValue::fromBool(state.manualOn))
                                     : failed(AXError::attributeUnsupported);
    }
    if (attribute == ax::kEnhancedUserInterface) {
        return state.enhancedSupported ? answer(AccessibilityValue::fromBool(state.enhancedOn))
                                       : failed(AXError::attributeUnsupported);
    }
    return failed(AXError::attributeUnsupported);
}

Accessibility::Read<AccessibilityValue> SimAccessibility::readElement(ElementID id,
                                                                      const QString& attribute) {
    const auto it = m_elements.constFind(id);
    if (it == m_elements.cend()) {
        return failed(AXError::invalidUIElement);
    }
    const Element& element = *it;
    if (attribute == ax::kRole) {
        return answer(element.role);
    }
    if (attribute == ax::kSubrole) {
        return element.subrole.isEmpty() ? failed(AXError::noValue) : answer(element.subrole);
    }
    if (attribute == ax::kValue) {
        return element.showsFocusedField ? answer(reportedState(element).text) : failed(AXError::noValue);
    }
    // The simulated field counts offsets in UTF-16 units: its mark is its range.
    if (attribute == ax::kSelectedTextRange || attribute == ax::kSelectionMark) {
        if (!element.showsFocusedField) {
            return failed(AXError::noValue);
        }
        const auto state = reportedState(element);
        // The caret is the end of the selection: caret 10 with 3 units selected reads as location
        // 7, length 3. Dropping the subtraction would shift every selection by its length.
        return answer(AXRange{state.caret - state.selectionLength, state.selectionLength});
    }
    if (attribute == ax::kCaretMark) {
        return element.showsFocusedField ? answer(AXRange{reportedState(element).caret, 0})
                                         : failed(AXError::noValue);
    }
    if (attribute == ax::kEditable) {
        return element.editable ? answer(AccessibilityValue::fromBool(*element.editable))
                                : failed(AXError::attributeUnsupported);
    }
    if (attribute == ax::kWindow) {
        return element.window ? answer(handle(*element.window)) : failed(AXError::noValue);
    }
    if (attribute == ax::kTitle) {
        return element.title.isEmpty() ? failed(AXError::noValue) : answer(element.title);
    }
    return failed(AXError::attributeUnsupported);
}

Accessibility::Read<AccessibilityValue> SimAccessibility::copyAttribute(const AccessibilityElement& element,
                                                                        const QString& attribute,
                                                                        Nanoseconds timeout) {
    const auto ref = resolve(element);
    if (!ref) {
        return failed(AXError::illegalArgument);
    }
    // The time-out is decided first, so a call that is too slow fails even where an override is
    // set.
    if (!begin(QStringLiteral("copy"), attribute, *ref, timeout)) {
        return failed(AXError::cannotComplete);
    }
    QString key;
    switch (ref->kind) {
    case Ref::Kind::systemWide:
        key = QStringLiteral("s");
        break;
    case Ref::Kind::application:
        key = QStringLiteral("a%1").arg(ref->id);
        break;
    case Ref::Kind::element:
        key = QStringLiteral("e%1").arg(ref->id);
        break;
    }
    // Overrides come before any lookup, so they also answer for removed elements and applications
    // that are not running. They leave `fetched` at 0.
    if (const auto it = m_overrides.constFind(overrideKey(key, attribute)); it != m_overrides.cend()) {
        return it->read;
    }
    // The simulated field's mark is its range (see readElement): overriding one overrides both, and the
    // caret mark is where the overridden range ends.
    if (attribute == ax::kSelectionMark || attribute == ax::kCaretMark) {
        // An override of the mark is preferred to one of the range. With only the range overridden
        // to location 4, length 3, the selection mark reads the same and the caret mark reads as
        // the empty range at 7.
        for (const auto& overridden : {ax::kSelectionMark, ax::kSelectedTextRange}) {
            if (const auto it = m_overrides.constFind(overrideKey(key, overridden));
                it != m_overrides.cend()) {
                return attribute == ax::kCaretMark ? caretOf(it->read) : it->read;
            }
        }
    }
    switch (ref->kind) {
    case Ref::Kind::systemWide:
        if (attribute != ax::kFocusedUIElement) {
            return failed(AXError::attributeUnsupported);
        }
        if (const auto id = systemWideFocus()) {
            return answer(handle(*id));
        }
        return failed(AXError::noValue);
    case Ref::Kind::application:
        return readApplication(ref->id, attribute);
    case Ref::Kind::element: {
        auto read = readElement(static_cast<ElementID>(ref->id), attribute);
        if (const auto text = read.value ? read.value->string() : std::nullopt;
            text && attribute == ax::kValue) {
            m_calls.last().fetched = text->size();
        }
        // A range in UTF-16 units is counted in the text before its end, which a desktop hands over.
        if (const auto range = read.value ? read.value->range() : std::nullopt;
            range && attribute == ax::kSelectedTextRange) {
            // A range of 3 units at 7 counts as 10 characters fetched. Reads of the selection and
            // caret marks are not counted, which lets a test tell the costly read from the cheap
            // ones.
            m_calls.last().fetched = range->location + range->length;
        }
        return read;
    }
    }
    return failed(AXError::failure);
}

Accessibility::Read<QStringList> SimAccessibility::copyTextPieces(const AccessibilityElement& element,
                                                                  const QList<qint64>& offsets,
                                                                  Nanoseconds timeout) {
    const auto ref = resolve(element);
    // Neighbouring offsets bound a piece, so at least two are needed, in ascending order. Calls
    // that break this are turned down before `begin` and are not recorded.
    if (!ref || ref->kind != Ref::Kind::element || offsets.size() < 2 ||
        !std::is_sorted(offsets.begin(), offsets.end())) {
        return {AXError::illegalArgument, std::nullopt};
    }
    if (!begin(QStringLiteral("copy"), ax::kValue, *ref, timeout)) {
        return {AXError::cannotComplete, std::nullopt};
    }
    auto read = readElement(static_cast<ElementID>(ref->id), ax::kValue);
    if (const auto it = m_overrides.constFind(overrideKey(QStringLiteral("e%1").arg(ref->id), ax::kValue));
        it != m_overrides.cend()) {
        read = it->read;
    }
    if (read.error != AXError::success || !read.value) {
        return {read.error, std::nullopt};
    }
    const auto text = read.value->string();
    if (!text) {
        return {AXError::success, std::nullopt};
    }
    QStringList pieces;
    for (qsizetype i = 0; i + 1 < offsets.size(); ++i) {
        // Offsets past the end are cut to it, so there is one piece fewer than offsets, some
        // perhaps empty. For "hello" and the offsets 0, 3 and 8 the pieces are "hel" and "lo", and
        // 5 characters count as fetched. Using `from` as the lower limit of `to` keeps lengths
        // from going negative.
        const qint64 from = std::clamp<qint64>(offsets.at(i), 0, text->size());
        const qint64 to = std::clamp<qint64>(offsets.at(i + 1), from, text->size());
        pieces.append(text->mid(from, to - from));
        m_calls.last().fetched += to - from;
    }
    return {AXError::success, pieces};
}

Accessibility::Read<bool> SimAccessibility::isAttributeSettable(const AccessibilityElement& element,
                                                                const QString& attribute,
                                                                Nanoseconds timeout) {
    const auto ref = resolve(element);
    if (!ref) {
        return {AXError::illegalArgument, std::nullopt};
    }
    if (!begin(QStringLiteral("settable"), attribute, *ref, timeout)) {
        return {AXError::cannotComplete, std::nullopt};
    }
    if (ref->kind == Ref::Kind::application) {
        if (!m_workspace.runningApplication(ref->id)) {
            return {AXError::invalidUIElement, std::nullopt};
        }
        const auto& app = application(ref->id);
        if (!app.answers) {
            return {AXError::invalidUIElement, std::nullopt};
        }
        if (attribute == ax::kManualAccessibility) {
            return app.manualSupported ? Read<bool>{AXError::success, app.manualSettable}
                                       : Read<bool>{AXError::attributeUnsupported, std::nullopt};
        }
        if (attribute == ax::kEnhancedUserInterface) {
            return app.enhancedSupported ? Read<bool>{AXError::success, app.enhancedSettable}
                                         : Read<bool>{AXError::attributeUnsupported, std::nullopt};
        }
        return {AXError::success, false};
    }
    if (ref->kind == Ref::Kind::element) {
        const auto it = m_elements.constFind(static_cast<ElementID>(ref->id));
        if (it == m_elements.cend()) {
            return {AXError::invalidUIElement, std::nullopt};
        }
        // The selection and caret marks are not in this list and read as not settable; selections
        // are set through the range.
        const bool text = attribute == ax::kValue || attribute == ax::kSelectedTextRange;
        return {AXError::success, text && it->showsFocusedField && it->valueSettable};
    }
    return {AXError::success, false};
}

AXError SimAccessibility::setAttribute(const AccessibilityElement& element, const QString& attribute,
                                       const AccessibilityValue& value, Nanoseconds timeout) {
    const auto ref = resolve(element);
    if (!ref) {
        return AXError::illegalArgument;
    }
    if (!begin(QStringLiteral("set"), attribute, *ref, timeout)) {
        return AXError::cannotComplete;
    }
    if (ref->kind == Ref::Kind::application) {
        if (!m_workspace.runningApplication(ref->id)) {
            return AXError::invalidUIElement;
        }
        auto& app = application(ref->id);
        if (!app.answers) {
            return AXError::invalidUIElement;
        }
        // The type is checked before the attribute, so a value that is no boolean gives
        // `illegalArgument` whatever the attribute is.
        const auto on = value.boolean();
        if (!on) {
            return AXError::illegalArgument;
        }
        if (attribute == ax::kManualAccessibility) {
            if (!app.manualSupported) {
                return AXError::attributeUnsupported;
            }
            if (!app.manualSettable) {
                return AXError::failure;
            }
            app.manualOn = *on;
            return AXError::success;
        }
        if (attribute == ax::kEnhancedUserInterface) {
            if (!app.enhancedSupported) {
                return AXError::attributeUnsupported;
            }
            if (!app.enhancedSettable) {
                return AXError::failure;
            }
            app.enhancedOn = *on;
            // Setting it on again restarts the delay: on at 5 s and again at 5.5 s with a delay of
            // 1 s, the element is exposed from 6.5 s. Setting it off forgets the time.
            app.enhancedSetAt = *on ? std::optional(m_clock.uptime()) : std::nullopt;
            return AXError::success;
        }
        return AXError::attributeUnsupported;
    }
    if (ref->kind == Ref::Kind::element) {
        const auto it = m_elements.constFind(static_cast<ElementID>(ref->id));
        if (it == m_elements.cend()) {
            return AXError::invalidUIElement;
        }
        if (!it->showsFocusedField || !it->valueSettable) {
            return AXError::attributeUnsupported;
        }
        if (attribute == ax::kValue && value.string()) {
            // The buffer changes at once, but with a text lag a read straight afterwards still
            // reports the old text.
            m_field.setBufferText(it->buffer, *value.string());
            return AXError::success;
        }
        if (attribute == ax::kSelectedTextRange && value.range()) {
            m_field.selectInBuffer(it->buffer, value.range()->location, value.range()->length);
            return AXError::success;
        }
        return AXError::attributeUnsupported;
    }
    return AXError::attributeUnsupported;
}

Accessibility::Read<qint64> SimAccessibility::processID(const AccessibilityElement& element,
                                                        Nanoseconds timeout) {
    const auto ref = resolve(element);
    if (!ref) {
        return {AXError::illegalArgument, std::nullopt};
    }
    if (!begin(QStringLiteral("pid"), QString(), *ref, timeout)) {
        return {AXError::cannotComplete, std::nullopt};
    }
    switch (ref->kind) {
    case Ref::Kind::systemWide:
        return {AXError::failure, std::nullopt};
    case Ref::Kind::application:
        return {AXError::success, ref->id};
    case Ref::Kind::element: {
        const auto id = static_cast<ElementID>(ref->id);
        // An injected error comes before the existence check, so it is reported for a removed
        // element too.
        if (const auto it = m_processIDErrors.constFind(id); it != m_processIDErrors.cend()) {
            return {*it, std::nullopt};
        }
        const auto it = m_elements.constFind(id);
        if (it == m_elements.cend()) {
            return {AXError::invalidUIElement, std::nullopt};
        }
        return {AXError::success, it->pid};
    }
    }
    return {AXError::failure, std::nullopt};
}

} // namespace quill::sim
