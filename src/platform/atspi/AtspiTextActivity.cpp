#include "platform/atspi/AtspiTextActivity.h"

#include <QDBusMessage>

namespace quill::atspi {

namespace {

/// Objects remembered at most: the count of one that was forgotten starts again at 0, which a reader
/// sees as a change.
constexpr qsizetype kRememberedObjects = 4096;

} // namespace

AtspiTextActivity::AtspiTextActivity(std::shared_ptr<AtspiConnection> connection)
    // Qt reads the CamelCase form of the kinds, GTK's and the browsers' bridge the lower-case one.
    : m_subscription(std::move(connection),
                     {QStringLiteral("atspi-text"),
                      {QStringLiteral("TextChanged"), QStringLiteral("TextCaretMoved")},
                      {QStringLiteral("object:text-changed"), QStringLiteral("object:text-caret-moved"),
                       QStringLiteral("Object:TextChanged"), QStringLiteral("Object:TextCaretMoved")}},
                     [this](const QDBusMessage& message) { changed(message); }) {}

std::uint64_t AtspiTextActivity::changes(const AtspiObjectRef& ref) const {
    const std::lock_guard lock(m_mutex);
    return m_changes.value(ref, 0);
}

void AtspiTextActivity::changed(const QDBusMessage& message) {
    const AtspiObjectRef ref{message.service(), message.path()};
    const std::lock_guard lock(m_mutex);
    if (m_changes.size() >= kRememberedObjects && !m_changes.contains(ref)) {
        m_changes.clear();
    }
    m_changes[ref] += 1;
}

} // namespace quill::atspi
