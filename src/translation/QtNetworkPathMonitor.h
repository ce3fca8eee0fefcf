#pragma once

#include "translation/NetworkPathMonitor.h"

#include <QMetaObject>
#include <memory>

namespace quill {

/// The path monitor over Qt's network information backend. Only a reported disconnection counts as
/// unusable: an unknown state (or no backend at all) counts as connected, so a machine whose backend
/// cannot tell is never kept off the network. The first update comes on a later event-loop turn.
class QtNetworkPathMonitor final : public NetworkPathMonitor {
public:
    QtNetworkPathMonitor() = default;
    ~QtNetworkPathMonitor() override;
    QtNetworkPathMonitor(const QtNetworkPathMonitor&) = delete;
    QtNetworkPathMonitor& operator=(const QtNetworkPathMonitor&) = delete;

    void start(UpdateHandler onUpdate) override;

private:
    std::shared_ptr<UpdateHandler> m_handler; // posted work holds it weakly
    QMetaObject::Connection m_connection;
};

} // namespace quill
