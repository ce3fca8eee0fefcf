#pragma once

#include "core/async/Clock.h"
#include "diagnostics/ZipRunner.h"

#include <QString>
#include <functional>

namespace quill {

class DesktopDiagnosticTrace;
class DesktopDiagnostics;
class Logger;
class SettingsStore;

/// Exports the diagnostics archive when the user reports a problem: marks the report, takes the trace
/// and settings snapshots at once, builds the archive on the logger's queue (after every line logged
/// before the request), then shows it in the file manager, or, on any failure, opens a folder that
/// holds only an explanation. Nothing is uploaded.
class DiagnosticsExporter {
public:
    struct Options {
        /// The private folder (made 0700) that receives archives and failure folders.
        QString exportDirectory = defaultExportDirectory();
        /// The application's own text crash reports.
        QString crashReportsDirectory = defaultCrashReportsDirectory();
        /// Show the archive selected; called on the main thread.
        std::function<void(const QString& archive)> reveal;
        /// Open the failure folder; called on the main thread.
        std::function<void(const QString& folder)> openFolder;
        /// The build number the about window shows; "?" in the archive when empty.
        QString appBuild;
    };

    /// Everything given must outlive the exporter and any export still running.
    DiagnosticsExporter(Logger& logger, DesktopDiagnostics& diagnostics, DesktopDiagnosticTrace& trace,
                        const Clock& clock, ZipRunner& zip, Options options);

    /// Main thread. The outcome reaches the user only through the file manager.
    void exportDiagnosticsZip(const SettingsStore& settingsStore);

    /// `$XDG_CACHE_HOME/quillorane/diagnostics`.
    [[nodiscard]] static QString defaultExportDirectory();
    /// `$XDG_STATE_HOME/quillorane/crash-reports`.
    [[nodiscard]] static QString defaultCrashReportsDirectory();

private:
    Logger& m_logger;
    DesktopDiagnostics& m_diagnostics;
    DesktopDiagnosticTrace& m_trace;
    const Clock& m_clock;
    ZipRunner& m_zip;
    Options m_options;
};

} // namespace quill
