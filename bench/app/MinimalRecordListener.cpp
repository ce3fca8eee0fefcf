// The least a key listener on X11 can do: a RECORD context on its own thread that hands each key
// press to the Qt main thread, which counts it. The baseline the application's key path is measured
// against (bench/app/app-key-cost). Ends on SIGTERM and prints the count.
// With --fake-input it also records other clients' XTEST fake input, as a listener must that tells
// the user's keys from synthetic ones: typed through XTEST (as the bench types), each key then arrives
// in more replies, read on more wake-ups of the record thread.
// With --widgets the main thread runs a QApplication on the platform's connection (xcb) as the
// application does: each wake-up of its loop then costs what a widget application's costs (the X
// connection's source, QApplication's event delivery), with no work of the application's own.

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/extensions/xtestproto.h>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
QObject* g_receiver = nullptr;
long g_count = 0;

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

void intercept(XPointer, XRecordInterceptData* data) {
    if (data->category == XRecordFromServer && data->data != nullptr) {
        const auto* event = reinterpret_cast<const xEvent*>(data->data);
        if ((event->u.u.type & 0x7F) == KeyPress) {
            QMetaObject::invokeMethod(
                g_receiver, [] { ++g_count; }, Qt::QueuedConnection);
        }
    }
    XRecordFreeData(data);
}

} // namespace

int main(int argc, char** argv) {
    bool fakeInput = false;
    bool widgets = false;
    for (int i = 1; i < argc; ++i) {
        fakeInput = fakeInput || std::string_view(argv[i]) == "--fake-input";
        widgets = widgets || std::string_view(argv[i]) == "--widgets";
    }
    const std::unique_ptr<QCoreApplication> app =
        widgets ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    Display* control = XOpenDisplay(nullptr);
    Display* data = XOpenDisplay(nullptr);
    if (control == nullptr || data == nullptr) {
        std::fputs("no display\n", stderr);
        return 1;
    }
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = KeyPress;
    range->device_events.last = ButtonPress;
    int xtestOpcode = 0;
    int event = 0;
    int error = 0;
    if (fakeInput && XQueryExtension(control, "XTEST", &xtestOpcode, &event, &error)) {
        range->ext_requests.ext_major.first = static_cast<unsigned char>(xtestOpcode);
        range->ext_requests.ext_major.last = static_cast<unsigned char>(xtestOpcode);
        range->ext_requests.ext_minor.first = X_XTestFakeInput;
        range->ext_requests.ext_minor.last = X_XTestFakeInput;
    }
    XRecordClientSpec clients = XRecordAllClients;
    const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(control, False);
    QObject receiver;
    g_receiver = &receiver;
    std::thread recorder([data, context] { XRecordEnableContext(data, context, intercept, nullptr); });

    if (::pipe(g_signalPipe) != 0) {
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, app.get(), [] { QCoreApplication::exit(0); });
    std::puts("listening");
    std::fflush(stdout);
    const int code = QCoreApplication::exec();
    XRecordDisableContext(control, context);
    XSync(control, False);
    recorder.join();
    XRecordFreeContext(control, context);
    std::printf("keys %ld\n", g_count);
    return code;
}
