#include "diagnostics/ProcessZipRunner.h"

#include <QProcess>

namespace quill {

namespace {

constexpr int kStartTimeoutMs = 10'000;
constexpr int kRunTimeoutMs = 300'000; // a stuck program must not hold the logger's queue for ever

} // namespace

ProcessZipRunner::ProcessZipRunner(QString program)
    : m_program(std::move(program)) {}

Result<int, QString> ProcessZipRunner::run(const QStringList& arguments, const QString& workingDirectory) {
    QProcess process;
    process.setProgram(m_program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its messages would only mix into the application's log on standard output.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kStartTimeoutMs)) {
        return fail(QStringLiteral("cannot start %1: %2").arg(m_program, process.errorString()));
    }
    if (!process.waitForFinished(kRunTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return fail(QStringLiteral("%1 did not finish").arg(m_program));
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        return fail(QStringLiteral("%1 crashed").arg(m_program));
    }
    return process.exitCode();
}

} // namespace quill
