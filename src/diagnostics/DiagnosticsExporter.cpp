/*
 * Splits an export between two threads. The calling thread collects what may change from one
 * moment to the next, such as settings, trace and uptime, and the logger's queue then does the
 * slow file and zip work. The outcome returns to the main thread as a callback with a path: the
 * archive on success, a failure folder otherwise.
 */
#include "diagnostics/DiagnosticsExporter.h"

#include "core/async/MainThread.h"
#include "core/paths/Paths.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/DesktopDiagnostics.h"
#include "diagnostics/DiagnosticsArchive.h"
#include "diagnostics/Logger.h"
#include "diagnostics/SystemSummary.h"

namespace quill {

DiagnosticsExporter::DiagnosticsExporter(Logger& logger, DesktopDiagnostics& diagnostics,
                                         DesktopDiagnosticTrace& trace, const Clock& clock, ZipRunner& zip,
                                         Options options)
    : m_logger(logger)
    , m_diagnostics(diagnostics)
    , m_trace(trace)
    , m_clock(clock)
    , m_zip(zip)
    , m_options(std::move(options)) {}

QString DiagnosticsExporter::defaultExportDirectory() {
    return paths::appCacheDir() + QStringLiteral("/diagnostics");
}

QString DiagnosticsExporter::defaultCrashReportsDirectory() {
    return paths::appStateDir() + QStringLiteral("/crash-reports");
}

void DiagnosticsExporter::exportDiagnosticsZip(const SettingsStore& settingsStore) {
    // Must come before the trace snapshot below, or the marker of this report would be missing
    // from the archive.
    m_diagnostics.markProblem();
    // Snapshots now: later changes must not reach the archive.
    DiagnosticsArchive::Request request{
        .logDirectory = m_logger.logDirectory(),
        .crashReportsDirectory = m_options.crashReportsDirectory,
        .settingsSnapshot = DiagnosticsArchive::diagnosticSettingsSnapshot(settingsStore, m_trace),
        .archivePath = m_options.exportDirectory + QLatin1Char('/') +
                       DiagnosticsArchive::archiveFileName(m_clock.now().toLocalTime().date()),
        .triggerTrace = m_trace.snapshot(),
        .systemInfo = {},
    };
    const double uptime = m_clock.uptimeSeconds();

    // The job owns copies of the request, the folder and both callbacks, so it does not touch the
    // exporter's options; only the zip runner and the logger are held by reference. It is mutable
    // because systemInfo is filled in on the queue.
    m_logger.queue().async([request = std::move(request), uptime, appBuild = m_options.appBuild,
                            exportDirectory = m_options.exportDirectory, reveal = m_options.reveal,
                            openFolder = m_options.openFolder, &zip = m_zip, &logger = m_logger]() mutable {
        // On the logger's queue: the folder's state as of the last line logged before the request.
        request.systemInfo = SystemSummary::collect(uptime, appBuild).text();
        if (const auto problem = logger.fileProblem()) {
            request.systemInfo +=
                QStringLiteral("\nLogs: the log folder could not be written (%1)").arg(*problem);
        }
        // Nothing is staged unless the export folder is private. The explicit Result type gives
        // both branches of the conditional a common type.
        auto archive = paths::ensurePrivateDir(exportDirectory).ok()
                           ? DiagnosticsArchive::createDiagnosticsArchive(request, zip)
                           : Result<QString, QString>(fail(QStringLiteral("no private export folder")));
        if (archive.ok()) {
            // Either callback may be unset, so it is tested before the call.
            postToMain([reveal, path = archive.value()] {
                if (reveal) {
                    reveal(path);
                }
            });
            return;
        }
        // The error is not shown: the folder explains, without any copied source file.
        const auto folder = DiagnosticsArchive::writeFailureFolder(exportDirectory);
        postToMain([openFolder, folder] {
            if (openFolder) {
                openFolder(folder);
            }
        });
    });
}

} // namespace quill
