#pragma once

#include "diagnostics/ZipRunner.h"

namespace quill {

/// The system's zip program, started directly (no shell). Blocks the calling thread until it ends.
class ProcessZipRunner final : public ZipRunner {
public:
    explicit ProcessZipRunner(QString program = QStringLiteral("/usr/bin/zip"));

    [[nodiscard]] Result<int, QString> run(const QStringList& arguments,
                                           const QString& workingDirectory) override;

private:
    QString m_program;
};

} // namespace quill
