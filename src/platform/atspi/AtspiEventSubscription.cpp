#include "platform/atspi/AtspiEventSubscription.h"

#include "platform/atspi/AtspiConnection.h"
#include "platform/atspi/AtspiObjectRef.h"

#include <QDBusMessage>
#include <QObject>
#include <chrono>

namespace quill::atspi {

namespace {

const QString kEventInterface = QStringLiteral("org.a11y.atspi.Event.Object");

} // namespace

class AtspiEventSubscription::Receiver final : public QObject {
    Q_OBJECT
public:
    explicit Receiver(std::function<void(const QDBusMessage&)> onEvent)
        : m_onEvent(std::move(onEvent)) {}

public Q_SLOTS:
    void onEvent(const QDBusMessage& message) { m_onEvent(message); }

private:
    std::function<void(const QDBusMessage&)> m_onEvent;
};

// Subscribing waits for the bus's own thread (QtDBus hands the match rule over and blocks until it is
// taken): done on the subscription's thread, so that neither the caller nor the bus's user waits for it.
AtspiEventSubscription::AtspiEventSubscription(std::shared_ptr<AtspiConnection> connection, Events events,
                                               std::function<void(const QDBusMessage&)> onEvent)
    : m_connection(std::move(connection))
    , m_signalNames(events.signalNames)
    , m_receiver(std::make_unique<Receiver>(std::move(onEvent))) {
    m_thread.setObjectName(events.threadName);
    m_receiver->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [connection = m_connection, receiver = m_receiver.get(), events = std::move(events)] {
            auto bus = connection->bus();
            for (const auto& name : events.signalNames) {
                (void)bus.connect(QString(), QString(), kEventInterface, name, receiver,
                                  SLOT(onEvent(QDBusMessage)));
            }
            // Toolkits send events only for kinds some client registered.
            const AtspiObjectRef registry{QStringLiteral("org.a11y.atspi.Registry"),
                                          QStringLiteral("/org/a11y/atspi/registry")};
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            for (const auto& event : events.registeredEvents) {
                (void)connection->send(AtspiConnection::method(registry,
                                                               QStringLiteral("org.a11y.atspi.Registry"),
                                                               QStringLiteral("RegisterEvent"), {event}),
                                       deadline);
            }
        },
        Qt::QueuedConnection);
}

AtspiEventSubscription::~AtspiEventSubscription() {
    // After the subscription, on the same thread: it may still be queued.
    const auto unsubscribe = [connection = m_connection, receiver = m_receiver.get(), names = m_signalNames] {
        auto bus = connection->bus();
        for (const auto& name : names) {
            (void)bus.disconnect(QString(), QString(), kEventInterface, name, receiver,
                                 SLOT(onEvent(QDBusMessage)));
        }
    };
    if (QThread::currentThread() == &m_thread) {
        unsubscribe();
    } else {
        QMetaObject::invokeMethod(m_receiver.get(), unsubscribe, Qt::BlockingQueuedConnection);
    }
    m_thread.quit();
    m_thread.wait();
}

} // namespace quill::atspi

#include "AtspiEventSubscription.moc"
