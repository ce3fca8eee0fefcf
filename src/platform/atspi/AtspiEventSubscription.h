#pragma once

#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>

class QDBusMessage;

namespace quill::atspi {

class AtspiConnection;

/// Listens for AT-SPI object events on a thread of its own, so that they keep arriving while the GUI
/// thread is busy, and asks the registry to have applications send them. `onEvent` runs on that thread
/// from the first event until destruction returns.
class AtspiEventSubscription {
public:
    struct Events {
        QString threadName;
        QStringList signalNames; ///< members of org.a11y.atspi.Event.Object listened to
        QStringList
            registeredEvents; ///< the kinds asked of the registry, each in every spelling toolkits read
    };

    AtspiEventSubscription(std::shared_ptr<AtspiConnection> connection, Events events,
                           std::function<void(const QDBusMessage&)> onEvent);
    ~AtspiEventSubscription();
    AtspiEventSubscription(const AtspiEventSubscription&) = delete;
    AtspiEventSubscription& operator=(const AtspiEventSubscription&) = delete;

private:
    class Receiver;

    std::shared_ptr<AtspiConnection> m_connection;
    QStringList m_signalNames;
    QThread m_thread;
    std::unique_ptr<Receiver> m_receiver;
};

} // namespace quill::atspi
