#include "platform/x11/IBusInputMethod.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <condition_variable>
#include <dbus/dbus.h>
#include <sys/socket.h>
#include <thread>

namespace quill::x11 {

namespace {

const QString kService = QStringLiteral("org.freedesktop.IBus");
const QString kPath = QStringLiteral("/org/freedesktop/IBus");
const QString kInterface = QStringLiteral("org.freedesktop.IBus");
// The daemon's configuration component (dconf or memconf behind it), on the same bus.
const QString kConfigService = QStringLiteral("org.freedesktop.IBus.Config");
const QString kConfigPath = QStringLiteral("/org/freedesktop/IBus/Config");

[[nodiscard]] QVariant unwrapped(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

// An engine description is a serialised IBus object: (type name, attachments, engine name, …).
[[nodiscard]] QString engineName(const QVariant& value) {
    const QVariant inner = unwrapped(value);
    if (inner.userType() != qMetaTypeId<QDBusArgument>()) {
        return {};
    }
    const auto description = qvariant_cast<QDBusArgument>(inner);
    if (description.currentType() != QDBusArgument::StructureType) {
        return {};
    }
    description.beginStructure();
    QString typeName;
    QString name;
    if (description.currentType() == QDBusArgument::BasicType) {
        description >> typeName;
    }
    if (!description.atEnd()) {
        [[maybe_unused]] const QVariant attachments = description.asVariant();
    }
    if (!description.atEnd() && description.currentType() == QDBusArgument::BasicType) {
        description >> name;
    }
    while (!description.atEnd()) {
        [[maybe_unused]] const QVariant rest = description.asVariant();
    }
    description.endStructure();
    return typeName == QLatin1String("IBusEngineDesc") ? name : QString();
}

[[nodiscard]] QDBusMessage property(const QDBusConnection& bus, const QString& name, int timeoutMs) {
    auto message = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << kInterface << name;
    message.setAutoStartService(false);
    return bus.call(message, QDBus::Block, timeoutMs);
}

} // namespace

/// One connection under way, on a thread of its own that may outlive us: the daemon is asked for its
/// greeting first (see answersGreeting), then Qt connects, waiting for that greeting once more.
struct IBusInputMethod::Connecting {
    QString name;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool connected = false;
    bool abandoned = false;
};

IBusInputMethod::IBusInputMethod(QProcessEnvironment environment, int timeoutMs)
    : m_environment(std::move(environment))
    , m_timeoutMs(timeoutMs) {}

IBusInputMethod::~IBusInputMethod() {
    if (m_connecting) {
        const std::lock_guard lock(m_connecting->mutex);
        if (!m_connecting->finished) {
            m_connecting->abandoned = true; // the thread lets go of it
        } else if (m_connecting->connected) {
            QDBusConnection::disconnectFromBus(m_connecting->name);
        }
    }
    if (!m_connectionName.isEmpty()) {
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
}

QString IBusInputMethod::busAddress(const QProcessEnvironment& environment) {
    if (const QString address = environment.value(QStringLiteral("IBUS_ADDRESS")); !address.isEmpty()) {
        return address;
    }
    // "host:display.screen": the file is named <machine id>-<host, or "unix">-<display>.
    const QString display = environment.value(QStringLiteral("DISPLAY"));
    const auto colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        return {};
    }
    const QString host = colon == 0 ? QStringLiteral("unix") : display.left(colon);
    const QString number = display.mid(colon + 1).section(QLatin1Char('.'), 0, 0);
    static const QByteArray machineId = QDBusConnection::localMachineId(); // fixed while we run
    if (number.isEmpty() || machineId.isEmpty()) {
        return {};
    }
    QString configHome = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (configHome.isEmpty()) {
        configHome = environment.value(QStringLiteral("HOME")) + QStringLiteral("/.config");
    }
    QFile file(
        QStringLiteral("%1/ibus/bus/%2-%3-%4").arg(configHome, QString::fromLatin1(machineId), host, number));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("IBUS_ADDRESS=")) {
            return QString::fromUtf8(line.mid(13).trimmed());
        }
    }
    return {};
}

namespace {
// ibus-daemon may start after us, or again on another address: look again now and then.
constexpr qint64 kMissedRetryMs = 5000;

/// One greeting, shared by the thread that asks and the one that waits for it.
struct Greeting {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<bool> answered;
    int socket = -1; // while the question is out: shut down by a waiter that gives up
};

// libdbus waits for the daemon's side of the authentication without a time-out: a waiter that gives
// up shuts the socket down, which ends the wait.
void greet(const QByteArray& address, Greeting& greeting) {
    struct ErrorFree {
        DBusError error;
        ErrorFree() { dbus_error_init(&error); }
        ~ErrorFree() { dbus_error_free(&error); }
        ErrorFree(const ErrorFree&) = delete;
        ErrorFree& operator=(const ErrorFree&) = delete;
    } error;
    const auto close = [](DBusConnection* connection) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    };
    const std::unique_ptr<DBusConnection, decltype(close)> connection(
        dbus_connection_open_private(address.constData(), &error.error), close);
    const std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)> hello(
        dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"),
        &dbus_message_unref);
    int socket = -1;
    {
        const std::lock_guard lock(greeting.mutex);
        if (!connection || !hello || greeting.answered ||
            !dbus_connection_get_socket(connection.get(), &socket)) {
            greeting.answered = false;
            greeting.done.notify_all();
            return;
        }
        greeting.socket = socket;
    }
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    const std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)> reply(
        dbus_connection_send_with_reply_and_block(connection.get(), hello.get(), DBUS_TIMEOUT_USE_DEFAULT,
                                                  &error.error),
        &dbus_message_unref);
    // Before the connection closes its socket: no waiter shuts down a number reused meanwhile.
    const std::lock_guard lock(greeting.mutex);
    greeting.socket = -1;
    if (!greeting.answered) {
        greeting.answered = reply != nullptr;
    }
    greeting.done.notify_all();
}

} // namespace

bool IBusInputMethod::answersGreeting(const QString& address, std::chrono::milliseconds timeout) {
    const auto greeting = std::make_shared<Greeting>();
    std::thread([greeting, address = address.toUtf8()] { greet(address, *greeting); }).detach();
    std::unique_lock lock(greeting->mutex);
    if (greeting->done.wait_for(lock, timeout, [&] { return greeting->answered.has_value(); })) {
        return *greeting->answered;
    }
    greeting->answered = false;
    if (greeting->socket >= 0) {
        ::shutdown(greeting->socket, SHUT_RDWR);
    }
    return false;
}

bool IBusInputMethod::isKnownUnreachable() const {
    const std::lock_guard lock(m_mutex);
    return m_connectionName.isEmpty() && !m_connecting && m_sinceMissed.isValid() &&
           !m_sinceMissed.hasExpired(kMissedRetryMs);
}

std::optional<QDBusConnection> IBusInputMethod::connection(std::chrono::milliseconds wait) const {
    std::unique_lock lock(m_mutex);
    if (!m_connectionName.isEmpty()) {
        QDBusConnection bus(m_connectionName);
        if (bus.isConnected()) {
            return bus;
        }
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_connectionName.clear();
    }
    if (!m_connecting) {
        if (m_sinceMissed.isValid() && !m_sinceMissed.hasExpired(kMissedRetryMs)) {
            return std::nullopt;
        }
        m_address = busAddress(m_environment);
        if (m_address.isEmpty()) {
            m_sinceMissed.start();
            return std::nullopt;
        }
        auto connecting = std::make_shared<Connecting>();
        // A name of this instance's own: another one's disconnecting must not close ours.
        connecting->name = QStringLiteral("quill-ibus-%1-%2")
                               .arg(reinterpret_cast<quintptr>(connecting.get()), 0, 16)
                               .arg(m_address);
        std::thread([connecting, address = m_address] {
            constexpr std::chrono::seconds kGreetingWait{2};
            const bool connected = answersGreeting(address, kGreetingWait) &&
                                   QDBusConnection::connectToBus(address, connecting->name).isConnected();
            const std::lock_guard guard(connecting->mutex);
            connecting->finished = true;
            connecting->connected = connected;
            if (!connected || connecting->abandoned) {
                QDBusConnection::disconnectFromBus(connecting->name);
            }
            connecting->done.notify_all();
        }).detach();
        m_connecting = std::move(connecting);
    }
    const auto connecting = m_connecting;
    lock.unlock();
    {
        std::unique_lock waiting(connecting->mutex);
        if (!connecting->done.wait_for(waiting, wait, [&] { return connecting->finished; })) {
            return std::nullopt; // no answer yet: asked again by a later call
        }
    }
    lock.lock();
    if (m_connecting == connecting) {
        m_connecting.reset();
        if (connecting->connected) {
            m_sinceMissed.invalidate();
            m_connectionName = connecting->name;
        } else {
            m_sinceMissed.start();
        }
    }
    if (m_connectionName.isEmpty()) {
        return std::nullopt;
    }
    return QDBusConnection(m_connectionName);
}

bool IBusInputMethod::reachable() const {
    if (connection()) {
        return true;
    }
    const std::lock_guard lock(m_mutex);
    return m_connecting != nullptr;
}

std::optional<IBusInputMethod::Status> IBusInputMethod::status() const {
    const auto bus = connection();
    if (!bus) {
        return std::nullopt;
    }
    // Without a global engine IBus answers with an error: then nothing composes.
    const auto reply = property(*bus, QStringLiteral("GlobalEngine"), m_timeoutMs);
    const bool answered = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
    return Status{answered ? engineName(reply.arguments().front()) : QString()};
}

std::optional<QString> IBusInputMethod::globalEngine(std::chrono::milliseconds timeout) const {
    const auto bus = connection();
    if (!bus) {
        return std::nullopt;
    }
    const auto reply = property(*bus, QStringLiteral("GlobalEngine"), static_cast<int>(timeout.count()));
    if (switchAnswerOf(reply) == SwitchAnswer::unanswered) {
        return std::nullopt;
    }
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
               ? engineName(reply.arguments().front())
               : QString();
}

QStringList IBusInputMethod::preloadedEngines(std::chrono::milliseconds timeout) const {
    const auto bus = connection();
    if (!bus) {
        return {};
    }
    auto message = QDBusMessage::createMethodCall(kConfigService, kConfigPath, kConfigService,
                                                  QStringLiteral("GetValue"));
    message << QStringLiteral("general") << QStringLiteral("preload-engines");
    message.setAutoStartService(false);
    const auto reply = bus->call(message, QDBus::Block, static_cast<int>(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return unwrapped(reply.arguments().front()).toStringList();
}

QString IBusInputMethod::directEngine(std::chrono::milliseconds timeout) const {
    // The user's engines in their order, as the panel offers them; the daemon's active engines stay
    // empty on current versions, older ones listed them there.
    for (const QString& engine : preloadedEngines(timeout)) {
        if (engine.startsWith(u"xkb:")) {
            return engine;
        }
    }
    const auto bus = connection();
    if (!bus) {
        return {};
    }
    const auto reply = property(*bus, QStringLiteral("ActiveEngines"), static_cast<int>(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    const QVariant list = unwrapped(reply.arguments().front());
    if (list.userType() != qMetaTypeId<QDBusArgument>()) {
        return {};
    }
    const auto array = qvariant_cast<QDBusArgument>(list);
    if (array.currentType() != QDBusArgument::ArrayType) {
        return {};
    }
    QString found;
    array.beginArray();
    while (!array.atEnd()) {
        const QVariant item = array.asVariant();
        if (const QString name = engineName(item); found.isEmpty() && name.startsWith(u"xkb:")) {
            found = name;
        }
    }
    array.endArray();
    return found;
}

bool IBusInputMethod::setEngine(const QString& engine) const {
    return requestEngine(engine, std::chrono::milliseconds(m_timeoutMs)) == SwitchAnswer::taken;
}

SwitchAnswer IBusInputMethod::requestEngine(const QString& engine, std::chrono::milliseconds timeout) const {
    const auto bus = connection();
    if (!bus) {
        return SwitchAnswer::unanswered;
    }
    auto message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetGlobalEngine"));
    message << engine;
    message.setAutoStartService(false);
    // The daemon answers once the engine is set, which can take long while it starts the engine.
    const auto reply = bus->call(message, QDBus::Block, static_cast<int>(timeout.count()));
    return switchAnswerOf(reply);
}

} // namespace quill::x11
