#include "platform/atspi/AtspiTextActivity.h"

#include "platform/atspi/AtspiConnection.h"

#include <QDBusMessage>
#include <array>

namespace quill::atspi {

namespace {

const QString kEventInterface = QStringLiteral("org.a11y.atspi.Event.Object");
const std::array<QString, 2> kSignals{QStringLiteral("TextChanged"), QStringLiteral("TextCaretMoved")};
/// Objects remembered at most: the count of one that was forgotten starts again at 0, which a reader
/// sees as a change.
constexpr qsizetype kRememberedObjects = 4096;

} // namespace

class AtspiTextActivity::Receiver final : public QObject {
    Q_OBJECT
public:
    explicit Receiver(AtspiTextActivity& activity)
        : m_activity(activity) {}

public Q_SLOTS:
    void onChanged(const QDBusMessage& message) { m_activity.changed(message); }

private:
    AtspiTextActivity& m_activity;
};

// Subscribed on the activity's own thread, as the focus tracker does, so that nobody waits for the bus.
AtspiTextActivity::AtspiTextActivity(std::shared_ptr<AtspiConnection> connection)
    : m_connection(std::move(connection))
    , m_receiver(std::make_unique<Receiver>(*this)) {
    m_thread.setObjectName(QStringLiteral("atspi-text"));
    m_receiver->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [connection = m_connection, receiver = m_receiver.get()] {
            auto bus = connection->bus();
            for (const auto& name : kSignals) {
                (void)bus.connect(QString(), QString(), kEventInterface, name, receiver,
                                  SLOT(onChanged(QDBusMessage)));
            }
            // Toolkits send events only for kinds some client registered; Qt reads the CamelCase form,
            // GTK's and the browsers' bridge the lower-case one.
            const AtspiObjectRef registry{QStringLiteral("org.a11y.atspi.Registry"),
                                          QStringLiteral("/org/a11y/atspi/registry")};
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            for (const auto& event :
                 {QStringLiteral("object:text-changed"), QStringLiteral("object:text-caret-moved"),
                  QStringLiteral("Object:TextChanged"), QStringLiteral("Object:TextCaretMoved")}) {
                (void)connection->send(AtspiConnection::method(registry,
                                                               QStringLiteral("org.a11y.atspi.Registry"),
                                                               QStringLiteral("RegisterEvent"), {event}),
                                       deadline);
            }
        },
        Qt::QueuedConnection);
}

AtspiTextActivity::~AtspiTextActivity() {
    const auto unsubscribe = [connection = m_connection, receiver = m_receiver.get()] {
        auto bus = connection->bus();
        for (const auto& name : kSignals) {
            (void)bus.disconnect(QString(), QString(), kEventInterface, name, receiver,
                                 SLOT(onChanged(QDBusMessage)));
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

#include "AtspiTextActivity.moc"
