#include "core/async/MainThread.h"

#include <QCoreApplication>
#include <QThread>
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

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

} // namespace quill
