/*
 * Starts xcompmgr as a child process, waits up to ten seconds for the launch and ten more for the
 * compositing selection to gain an owner, and leaves a failure to be read from running(), since
 * the constructor reports none.
 */
#include "CompositingManager.h"

#include "../atspi/DesktopTarget.h"
#include "support/ChildProcess.h"

#include <QStandardPaths>
#include <X11/Xlib.h>
#include <memory>

namespace quill::testing {

namespace {

bool compositingSelectionOwned() {
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
    if (!display) {
        return false;
    }
    const Atom selection = XInternAtom(display.get(), "_NET_WM_CM_S0", False);
    return XGetSelectionOwner(display.get(), selection) != None;
}

} // namespace

bool CompositingManager::installed() {
    return !QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty();
}

CompositingManager::CompositingManager() {
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(QStringLiteral("xcompmgr"), {});
    if (m_process.waitForStarted(10000)) {
        (void)waitUntil([this] { return running(); }, std::chrono::seconds(10));
    }
}

CompositingManager::~CompositingManager() {
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    test::stopChild(m_process, 5000, 5000);
}

bool CompositingManager::running() const {
    // The selection shows only that some client owns it, so the child's own state is tested too,
    // and first, which spares opening a display when it is down.
    return m_process.state() == QProcess::Running && compositingSelectionOwned();
}

} // namespace quill::testing
