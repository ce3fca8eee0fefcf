#include "platform/x11/FcitxInputMethod.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace quill::x11 {

namespace {
const QString kService = QStringLiteral("org.fcitx.Fcitx5");
const QString kPath = QStringLiteral("/controller");
const QString kInterface = QStringLiteral("org.fcitx.Fcitx.Controller1");
constexpr int kStateActive = 2;

// Asking never starts Fcitx through the bus's activation: one the user does not run stays off.
[[nodiscard]] QDBusMessage controllerCall(const QString& method) {
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setAutoStartService(false);
    return message;
}
} // namespace

FcitxInputMethod::FcitxInputMethod(QDBusConnection bus, int timeoutMs)
    : m_bus(std::move(bus))
    , m_timeoutMs(timeoutMs) {
    if (!m_bus.isConnected()) {
        return;
    }
    // Watching first: a change after the first look-up is announced.
    m_watcher = std::make_unique<QDBusServiceWatcher>(kService, m_bus,
                                                      QDBusServiceWatcher::WatchForRegistration |
                                                          QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceRegistered, m_watcher.get(),
                     [presence = m_presence] { presence->store(Presence::running); });
    QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceUnregistered, m_watcher.get(),
                     [presence = m_presence] { presence->store(Presence::missing); });
}

FcitxInputMethod::~FcitxInputMethod() = default;

bool FcitxInputMethod::isRunning() const {
    if (!m_bus.isConnected()) {
        return false;
    }
    Presence expected = Presence::unknown;
    if (m_presence->load() == expected) {
        const bool registered =
            m_bus.interface() != nullptr && m_bus.interface()->isServiceRegistered(kService);
        // A notice that came meanwhile knows better.
        m_presence->compare_exchange_strong(expected, registered ? Presence::running : Presence::missing);
    }
    return m_presence->load() == Presence::running;
}

std::optional<FcitxInputMethod::Status> FcitxInputMethod::status() const {
    if (!isRunning()) {
        return std::nullopt;
    }
    const auto state = m_bus.call(controllerCall(QStringLiteral("State")), QDBus::Block, m_timeoutMs);
    const auto method =
        m_bus.call(controllerCall(QStringLiteral("CurrentInputMethod")), QDBus::Block, m_timeoutMs);
    if (state.type() != QDBusMessage::ReplyMessage || method.type() != QDBusMessage::ReplyMessage ||
        state.arguments().isEmpty() || method.arguments().isEmpty()) {
        return std::nullopt;
    }
    return Status{method.arguments().front().toString(), state.arguments().front().toInt() == kStateActive};
}

SwitchAnswer FcitxInputMethod::call(const QString& method) const {
    if (!m_bus.isConnected()) {
        return SwitchAnswer::unanswered;
    }
    return switchAnswerOf(m_bus.call(controllerCall(method), QDBus::Block, m_timeoutMs));
}

SwitchAnswer FcitxInputMethod::deactivate() const {
    return call(QStringLiteral("Deactivate"));
}

SwitchAnswer FcitxInputMethod::activate() const {
    return call(QStringLiteral("Activate"));
}

} // namespace quill::x11
