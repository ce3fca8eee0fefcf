#pragma once

#include "platform/atspi/AtspiEventSubscription.h"
#include "platform/atspi/AtspiObjectRef.h"

#include <QHash>
#include <cstdint>
#include <memory>
#include <mutex>

class QDBusMessage;

namespace quill::atspi {

class AtspiConnection;

/// Counts the text and caret changes each object reports, on a thread of its own so that reports keep
/// arriving while the GUI thread is busy. A browser reports its text well after the screen shows it:
/// a count that still moves tells a reader that what it read may not be final.
class AtspiTextActivity {
public:
    /// Asks the registry to have applications send text and caret events, and listens for them.
    explicit AtspiTextActivity(std::shared_ptr<AtspiConnection> connection);
    AtspiTextActivity(const AtspiTextActivity&) = delete;
    AtspiTextActivity& operator=(const AtspiTextActivity&) = delete;

    /// The changes `ref` has reported since listening began.
    [[nodiscard]] std::uint64_t changes(const AtspiObjectRef& ref) const;

private:
    void changed(const QDBusMessage& message);

    mutable std::mutex m_mutex;
    QHash<AtspiObjectRef, std::uint64_t> m_changes;
    AtspiEventSubscription m_subscription; ///< last: ends before what it reports into
};

} // namespace quill::atspi
