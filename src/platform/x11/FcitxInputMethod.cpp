#include "platform/x11/FcitxInputMethod.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace quill::x11 {

namespace {
const QString kService = QStringLiteral("org.fcitx.Fcitx5");
const QString kPath = QStringLiteral("/controller");
const QString kInterface = QStringLiteral("org.fcitx.Fcitx.Controller1");
constexpr int kStateActive = 2;
} // namespace

FcitxInputMethod::FcitxInputMethod(QDBusConnection bus, int timeoutMs)
    : m_bus(std::move(bus))
    , m_timeoutMs(timeoutMs) {}

std::optional<FcitxInputMethod::Status> FcitxInputMethod::status() const {
    if (!m_bus.isConnected() || m_bus.interface() == nullptr ||
        !m_bus.interface()->isServiceRegistered(kService)) {
        return std::nullopt;
    }
    const auto state =
        m_bus.call(QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("State")),
                   QDBus::Block, m_timeoutMs);
    const auto method = m_bus.call(
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CurrentInputMethod")),
        QDBus::Block, m_timeoutMs);
    if (state.type() != QDBusMessage::ReplyMessage || method.type() != QDBusMessage::ReplyMessage ||
        state.arguments().isEmpty() || method.arguments().isEmpty()) {
        return std::nullopt;
    }
    return Status{method.arguments().front().toString(), state.arguments().front().toInt() == kStateActive};
}

bool FcitxInputMethod::call(const QString& method) const {
    if (!m_bus.isConnected()) {
        return false;
    }
    const auto reply = m_bus.call(QDBusMessage::createMethodCall(kService, kPath, kInterface, method),
                                  QDBus::Block, m_timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool FcitxInputMethod::deactivate() const {
    return call(QStringLiteral("Deactivate"));
}

bool FcitxInputMethod::activate() const {
    return call(QStringLiteral("Activate"));
}

} // namespace quill::x11
