#include "platform/atspi/AtspiReplyRelay.h"

#include <QDBusPendingCallWatcher>
#include <condition_variable>
#include <mutex>

namespace quill::atspi {

namespace {

struct Finished {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;

    void set() {
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        changed.notify_all();
    }
};

} // namespace

AtspiReplyRelay::AtspiReplyRelay()
    : m_anchor(std::make_unique<QObject>()) {
    m_thread.setObjectName(QStringLiteral("atspi-replies"));
    m_anchor->moveToThread(&m_thread);
    m_thread.start();
}

AtspiReplyRelay::~AtspiReplyRelay() {
    m_thread.quit();
    m_thread.wait();
    // The thread has ended: its objects, the watchers of calls still open, can go from here.
    m_anchor.reset();
}

bool AtspiReplyRelay::waitUntil(const QDBusPendingCall& call,
                                std::chrono::steady_clock::time_point deadline) const {
    if (call.isFinished()) {
        return true;
    }
    auto finished = std::make_shared<Finished>();
    // The watcher is made on the relay's thread, whose event loop delivers its signal; a call that
    // finishes before the watcher exists still signals it.
    QMetaObject::invokeMethod(
        m_anchor.get(),
        [call, finished, anchor = m_anchor.get()] {
            auto* watcher = new QDBusPendingCallWatcher(call, anchor);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                             [finished](QDBusPendingCallWatcher* self) {
                                 finished->set();
                                 self->deleteLater();
                             });
        },
        Qt::QueuedConnection);
    std::unique_lock lock(finished->mutex);
    const bool done = finished->changed.wait_until(lock, deadline, [&] { return finished->done; });
    return done || call.isFinished();
}

} // namespace quill::atspi
