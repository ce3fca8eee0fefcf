#include "platform/atspi/AtspiFocusTracker.h"

#include "platform/atspi/AtspiConnection.h"

#include <QDBusMessage>

namespace quill::atspi {

namespace {

const QString kEventInterface = QStringLiteral("org.a11y.atspi.Event.Object");
const QString kStateChanged = QStringLiteral("StateChanged");

} // namespace

class AtspiFocusTracker::Receiver final : public QObject {
    Q_OBJECT
public:
    explicit Receiver(AtspiFocusTracker& tracker)
        : m_tracker(tracker) {}

public Q_SLOTS:
    void onStateChanged(const QDBusMessage& message) { m_tracker.stateChanged(message); }

private:
    AtspiFocusTracker& m_tracker;
};

// Subscribing waits for the bus's own thread (QtDBus hands the match rule over and blocks until it is
// taken): done on the tracker's thread, so that neither the caller nor the bus's user waits for it.
AtspiFocusTracker::AtspiFocusTracker(std::shared_ptr<AtspiConnection> connection)
    : m_connection(std::move(connection))
    , m_receiver(std::make_unique<Receiver>(*this)) {
    m_thread.setObjectName(QStringLiteral("atspi-focus"));
    m_receiver->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [connection = m_connection, receiver = m_receiver.get()] {
            auto bus = connection->bus();
            (void)bus.connect(QString(), QString(), kEventInterface, kStateChanged, receiver,
                              SLOT(onStateChanged(QDBusMessage)));
            // Toolkits send events only for kinds some client registered; Qt reads the CamelCase form,
            // GTK's bridge the lower-case one.
            const AtspiObjectRef registry{QStringLiteral("org.a11y.atspi.Registry"),
                                          QStringLiteral("/org/a11y/atspi/registry")};
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            for (const auto& event : {QStringLiteral("object:state-changed:focused"),
                                      QStringLiteral("Object:StateChanged:Focused")}) {
                (void)connection->send(AtspiConnection::method(registry,
                                                               QStringLiteral("org.a11y.atspi.Registry"),
                                                               QStringLiteral("RegisterEvent"), {event}),
                                       deadline);
            }
        },
        Qt::QueuedConnection);
}

AtspiFocusTracker::~AtspiFocusTracker() {
    // After the subscription, on the same thread: it may still be queued.
    const auto unsubscribe = [connection = m_connection, receiver = m_receiver.get()] {
        auto bus = connection->bus();
        (void)bus.disconnect(QString(), QString(), kEventInterface, kStateChanged, receiver,
                             SLOT(onStateChanged(QDBusMessage)));
    };
    if (QThread::currentThread() == &m_thread) {
        unsubscribe();
    } else {
        QMetaObject::invokeMethod(m_receiver.get(), unsubscribe, Qt::BlockingQueuedConnection);
    }
    m_thread.quit();
    m_thread.wait();
}

std::optional<AtspiObjectRef> AtspiFocusTracker::current() const {
    const std::lock_guard lock(m_mutex);
    return m_current;
}

QList<AtspiObjectRef> AtspiFocusTracker::recent() const {
    const std::lock_guard lock(m_mutex);
    return m_recent;
}

void AtspiFocusTracker::setCurrent(const AtspiObjectRef& ref) {
    const std::lock_guard lock(m_mutex);
    m_current = ref;
}

void AtspiFocusTracker::stateChanged(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() < 2 || arguments.at(0).toString() != QStringLiteral("focused")) {
        return;
    }
    const AtspiObjectRef ref{message.service(), message.path()};
    std::function<void()> onFocusGained;
    {
        const std::lock_guard lock(m_mutex);
        if (arguments.at(1).toInt() != 0) {
            m_current = ref;
            m_recent.removeAll(ref);
            m_recent.prepend(ref);
            if (m_recent.size() > kRecent) {
                m_recent.removeLast();
            }
            onFocusGained = m_onFocusGained;
        } else if (m_current == ref) {
            m_current.reset();
        }
    }
    if (onFocusGained) {
        onFocusGained();
    }
}

void AtspiFocusTracker::setOnFocusGained(std::function<void()> onFocusGained) {
    const std::lock_guard lock(m_mutex);
    m_onFocusGained = std::move(onFocusGained);
}

} // namespace quill::atspi

#include "AtspiFocusTracker.moc"
