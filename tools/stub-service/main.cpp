// quill-stub-service: serves the stub model endpoints on 127.0.0.1 until SIGINT or SIGTERM.
//   quill-stub-service [--port N] [--text TEXT] [--hosted]
// --hosted adds the hosted service's endpoints (bootstrap, credits, settlements, device profile).
#include "stub-service/StubService.h"

#include <QString>
#include <csignal>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    quint16 port = 0;
    QString text;
    bool hosted = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--port") == 0 && hasValue) {
            bool ok = false;
            port = QString::fromLocal8Bit(argv[++i]).toUShort(&ok);
            if (!ok) {
                std::fprintf(stderr, "invalid port\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--text") == 0 && hasValue) {
            text = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--hosted") == 0) {
            hosted = true;
        } else {
            std::fprintf(stderr, "usage: %s [--port N] [--text TEXT] [--hosted]\n", argv[0]);
            return 2;
        }
    }

    // Block the stop signals before any thread starts, then wait for them here.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    quill::stub::StubService service;
    if (!text.isEmpty())
        service.setModelText(text);
    if (hosted)
        service.enableHostedService();
    const auto started = service.start(port);
    if (!started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error()));
        return 1;
    }
    std::printf("listening on %s\n", qPrintable(service.baseURL()));
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    service.stop();
    return 0;
}
