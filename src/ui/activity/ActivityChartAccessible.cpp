/*
 * Presents the activity chart to screen readers as a grouping whose children have no widgets of
 * their own. The factory at the end makes the chart's interface, which creates a child on first
 * request, registers it with Qt and remembers its id by index. A child stores no text or geometry,
 * only a guarded chart pointer and its index, and looks itself up in accessibleItems() on every
 * query. A child therefore stands for a position, not a particular period, and presses travel back
 * through pressAccessibleItem().
 */
#include "ui/activity/ActivityChartAccessible.h"

#include "ui/activity/ActivityChart.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace quill {

namespace {

// The chart and its parts as screen readers see them: the parts are children without widgets of their
// own, read from the chart each time they are asked.
class ActivityChartItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ActivityChartItemAccessible(ActivityChart* chart, int index)
        : m_chart(chart)
        , m_index(index) {}

    // Validity follows the chart's current list: if it shrinks from 12 items to 10, children 10
    // and 11 turn invalid, and they become valid again once it grows back.
    [[nodiscard]] bool isValid() const override { return item().has_value(); }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QWindow* window() const override {
        return m_chart ? m_chart->window()->windowHandle() : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* parent() const override {
        return m_chart ? QAccessible::queryAccessibleInterface(m_chart.data()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QString text(QAccessible::Text role) const override {
        const auto shown = item();
        return shown && role == QAccessible::Name ? shown->name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    [[nodiscard]] QRect rect() const override {
        const auto shown = item();
        if (!shown) {
            return {};
        }
        // Only the corner needs mapping to the screen, the size stays the same. m_chart is not
        // null here, since item() gave a value.
        return QRect(m_chart->mapToGlobal(shown->rect.topLeft()), shown->rect.size());
    }
    [[nodiscard]] QAccessible::Role role() const override {
        const auto shown = item();
        return shown ? shown->role : QAccessible::NoRole;
    }
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state;
        const auto shown = item();
        if (!shown) {
            state.invalid = true;
            return state;
        }
        state.invisible = !m_chart->isVisible();
        state.focusable = shown->pressable;
        state.focused = shown->focused;
        state.checkable = shown->checkable;
        state.checked = shown->checked;
        // A pressable item is offered either as checkable or as selectable, not both, so that a
        // reader announces one kind of state for it.
        state.selectable = shown->pressable && !shown->checkable;
        state.selected = shown->selected;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast must come before the conversion to void*: the action interface is the second
        // base, so its address differs from that of this object.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    [[nodiscard]] QStringList actionNames() const override {
        const auto shown = item();
        return shown && shown->pressable ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        if (m_chart && name == pressAction()) {
            m_chart->pressAccessibleItem(m_index);
        }
    }
    [[nodiscard]] QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    [[nodiscard]] std::optional<ActivityChart::AccessibleItem> item() const {
        if (!m_chart) {
            return std::nullopt;
        }
        // The list is built anew on each call, so callers take item() once and read all they need
        // from that one result.
        const auto items = m_chart->accessibleItems();
        if (m_index < 0 || m_index >= items.size()) {
            return std::nullopt;
        }
        return items.at(m_index);
    }

    // Becomes null when the chart is destroyed, so a child that outlives it reports itself invalid
    // instead of reading freed memory.
    QPointer<ActivityChart> m_chart;
    int m_index;
};

class ActivityChartAccessible final : public QAccessibleWidget {
public:
    explicit ActivityChartAccessible(ActivityChart* chart)
        : QAccessibleWidget(chart, QAccessible::Grouping) {}
    ~ActivityChartAccessible() override {
        // Registered interfaces belong to Qt's accessibility cache, so they are removed by id
        // rather than with a plain delete.
        for (const QAccessible::Id id : std::as_const(m_children)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
    // A copy would hold the same ids and delete the children a second time.
    ActivityChartAccessible(const ActivityChartAccessible&) = delete;
    ActivityChartAccessible& operator=(const ActivityChartAccessible&) = delete;

    [[nodiscard]] int childCount() const override {
        return static_cast<int>(chart()->accessibleItems().size());
    }
    [[nodiscard]] QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // The same index keeps giving the same object, so references held by assistive technology
        // stay good. Entries beyond the current count stay in the hash and are used again when the
        // list grows.
        if (const auto known = m_children.constFind(index); known != m_children.cend()) {
            return QAccessible::accessibleInterface(*known);
        }
        auto* made = new ActivityChartItemAccessible(chart(), index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it) {
            // Compares identities, so only children already handed out by child() can be found.
            if (QAccessible::accessibleInterface(it.value()) == child) {
                return it.key();
            }
        }
        return -1;
    }
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override {
        // Qt passes screen coordinates while the item rects are in the chart's own. Where rects
        // overlap, the first item in the list wins.
        const QPoint local = chart()->mapFromGlobal(QPoint(x, y));
        const auto items = chart()->accessibleItems();
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).rect.contains(local)) {
                return child(i);
            }
        }
        return nullptr;
    }
    [[nodiscard]] QAccessibleInterface* focusChild() const override {
        const auto items = chart()->accessibleItems();
        for (int i = 0; i < items.size(); ++i) {
            if (items.at(i).focused) {
                return child(i);
            }
        }
        return nullptr;
    }

private:
    [[nodiscard]] ActivityChart* chart() const { return static_cast<ActivityChart*>(widget()); }

    // Filled on demand from the const child(), hence mutable. Entries are dropped only with this
    // object.
    mutable QHash<int, QAccessible::Id> m_children;
};

} // namespace

QAccessibleInterface* activityChartAccessible(const QString& key, QObject* object) {
    // Qt asks factories by class name, and null lets it try elsewhere. The static_cast below
    // relies on the key, as isWidgetType() alone only proves a QWidget.
    if (key == QLatin1String("quill::ActivityChart") && object != nullptr && object->isWidgetType()) {
        return new ActivityChartAccessible(static_cast<ActivityChart*>(object));
    }
    return nullptr;
}

} // namespace quill
