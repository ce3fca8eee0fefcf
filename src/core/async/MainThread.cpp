#include "core/async/MainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <atomic>

namespace quill {

namespace {
std::atomic<int> g_pending{0};
}

void postToMain(std::function<void()> work) {
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        return; // no loop to run it on (the process is shutting down)
    }
    ++g_pending;
    QMetaObject::invokeMethod(
        app,
        [work = std::move(work)] {
            --g_pending;
            work();
        },
        Qt::QueuedConnection);
}

int pendingMainThreadPosts() {
    return g_pending.load();
}

bool drainMainThreadPosts(std::chrono::milliseconds limit) {
    if (QCoreApplication::instance() == nullptr) {
        return pendingMainThreadPosts() == 0;
    }
    const QDeadlineTimer deadline(limit);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents,
                                        int(std::max<qint64>(deadline.remainingTime(), 1)));
    } while (pendingMainThreadPosts() > 0 && !deadline.hasExpired());
    return pendingMainThreadPosts() == 0;
}

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace quill
