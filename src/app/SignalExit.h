#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace quill {

/// Turns SIGINT and SIGTERM into a clean end of the event loop (self-pipe; the handler only writes).
class SignalExit final : public QObject {
    Q_OBJECT
public:
    SignalExit();
    ~SignalExit() override;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quill
