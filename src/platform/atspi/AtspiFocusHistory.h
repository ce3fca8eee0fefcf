#pragma once

#include "platform/atspi/AtspiObjectRef.h"

#include <QList>
#include <optional>

namespace quill::atspi {

/// What the applications told of their focus, as their events came: the element focused now, and the
/// elements that gained the focus lately, a few of each application. An application that tells late (a
/// large document keeps Writer busy for seconds after a switch) is still known by what it told before,
/// however much the others told since. Not thread-safe.
class AtspiFocusHistory {
public:
    static constexpr qsizetype kPerApplication = 4;
    static constexpr qsizetype kRecent = 32;

    void gained(const AtspiObjectRef& ref);
    void lost(const AtspiObjectRef& ref);
    /// Remember `ref` as focused (a walk found it).
    void setCurrent(const AtspiObjectRef& ref) { m_current = ref; }

    /// The element that most recently told of gaining the focus and has not lost it since.
    [[nodiscard]] const std::optional<AtspiObjectRef>& current() const { return m_current; }
    /// Newest first: at most `kPerApplication` of each application, `kRecent` in all.
    [[nodiscard]] const QList<AtspiObjectRef>& recent() const { return m_recent; }

private:
    std::optional<AtspiObjectRef> m_current;
    QList<AtspiObjectRef> m_recent;
};

} // namespace quill::atspi
