#pragma once

#include "platform/Observation.h"

#include <QObject>

namespace quill {

/// An observation that is one signal connection: dropping it disconnects.
class SignalObservation final : public Observation {
public:
    explicit SignalObservation(QMetaObject::Connection connection)
        : m_connection(std::move(connection)) {}
    ~SignalObservation() override { QObject::disconnect(m_connection); }
    SignalObservation(const SignalObservation&) = delete;
    SignalObservation& operator=(const SignalObservation&) = delete;

private:
    QMetaObject::Connection m_connection;
};

} // namespace quill
