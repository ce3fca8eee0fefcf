#pragma once

#include "core/Result.h"
#include "diagnostics/ZipRunner.h"

#include <QDate>
#include <QString>

namespace quill {

class DesktopDiagnosticTrace;
class SettingsStore;

/// The parts of the diagnostics archive: one zip of the recent logs, the application's own crash
/// reports, a system and a settings summary, the diagnostic trace and a README, every text redacted.
/// Builds in the archive's own folder, which the caller keeps private (0700); files are written 0600.
class DiagnosticsArchive {
public:
    DiagnosticsArchive() = delete;

    struct Request {
        QString logDirectory;
        QString crashReportsDirectory;
        QString settingsSnapshot;
        /// Where the archive goes; the staging folder is made beside it.
        QString archivePath;
        QString triggerTrace;
        QString systemInfo;
    };

    static constexpr auto kOmissionMarker = "[omitted non-text diagnostic file]";
    static constexpr auto kFailureReadme =
        "Diagnostic export failed without copying potentially sensitive source files.";
    /// Crash reports of this application begin with its executable's name.
    static constexpr auto kCrashReportPrefix = "quillorane";

    /// "quillorane-diagnostics-yyyy-MM-dd.zip".
    [[nodiscard]] static QString archiveFileName(const QDate& localDate);
    /// "quillorane-diag-" + a new upper-case UUID.
    [[nodiscard]] static QString newStagingFolderName();
    /// "quillorane-diag-failed-" + a new upper-case UUID.
    [[nodiscard]] static QString newFailureFolderName();
    [[nodiscard]] static QString readmeText();

    /// Stages every part, zips the staging folder into `archivePath` (replacing an earlier archive) and
    /// removes the staging folder again, whatever happens. The archive path, or why it failed.
    [[nodiscard]] static Result<QString, QString> createDiagnosticsArchive(const Request& request,
                                                                           ZipRunner& zip);

    /// Copies a text file redacted; a file that is not UTF-8 text becomes the omission marker.
    [[nodiscard]] static Result<Ok, QString> sanitizeTextFile(const QString& source,
                                                              const QString& destination);

    /// Keeps the well-formed trace lines, each rebuilt from its redacted record.
    [[nodiscard]] static QString sanitizeDiagnosticTrace(const QString& snapshot);

    /// Twelve "name: value" lines of the settings the support needs.
    [[nodiscard]] static QString diagnosticSettingsSnapshot(const SettingsStore& store,
                                                            const DesktopDiagnosticTrace& trace);

    /// Writes UTF-8 text atomically and makes the file private (0600).
    [[nodiscard]] static Result<Ok, QString> writeText(const QString& path, const QString& text);

    /// A new failure folder in `directory` with only the failure README; its path (errors ignored).
    static QString writeFailureFolder(const QString& directory);
};

} // namespace quill
