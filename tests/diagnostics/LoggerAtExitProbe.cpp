// Started by LoggerTest: logs from a static's destructor at exit, as the history store does when it
// closes with rows it could not write, with the shared logger built first as the store builds it.
#include "diagnostics/Logger.h"

#include <QCoreApplication>

namespace {

struct LogsAtExit {
    LogsAtExit() = default;
    LogsAtExit(const LogsAtExit&) = delete;
    LogsAtExit& operator=(const LogsAtExit&) = delete;
    ~LogsAtExit() {
        auto& logger = quill::Logger::shared();
        logger.write(quill::LogLevel::Error, QStringLiteral("probe: logged at exit"), {}, false);
        logger.drain();
    }
};

} // namespace

int main(int argc, char** argv) {
    const QCoreApplication app(argc, argv);
    auto& logger = quill::Logger::shared();
    static const LogsAtExit atExit;
    logger.write(quill::LogLevel::Info, QStringLiteral("probe: running"), {}, false);
    logger.drain();
    return 0;
}
