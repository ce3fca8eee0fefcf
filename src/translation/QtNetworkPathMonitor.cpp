#include "translation/QtNetworkPathMonitor.h"

#include "core/async/MainThread.h"

#include <QNetworkInformation>
#include <QObject>

namespace quill {

namespace {

bool isUsable(QNetworkInformation::Reachability reachability) {
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

bool currentlyUsable() {
    const QNetworkInformation* information = QNetworkInformation::instance();
    return !information || isUsable(information->reachability());
}

} // namespace

QtNetworkPathMonitor::~QtNetworkPathMonitor() {
    QObject::disconnect(m_connection);
}

void QtNetworkPathMonitor::start(UpdateHandler onUpdate) {
    QObject::disconnect(m_connection);
    m_handler = std::make_shared<UpdateHandler>(std::move(onUpdate));
    const std::weak_ptr<UpdateHandler> weak = m_handler;
    if (QNetworkInformation::loadDefaultBackend()) {
        m_connection = QObject::connect(
            QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged,
            QNetworkInformation::instance(), [weak](QNetworkInformation::Reachability reachability) {
                if (const auto handler = weak.lock()) {
                    (*handler)(isUsable(reachability));
                }
            });
    }
    postToMain([weak] {
        if (const auto handler = weak.lock()) {
            (*handler)(currentlyUsable());
        }
    });
}

} // namespace quill
