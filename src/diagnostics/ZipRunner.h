#pragma once

#include "core/Result.h"

#include <QString>
#include <QStringList>

namespace quill {

/// Runs the zip program, so that the archive's failure road can be tested without it.
class ZipRunner {
public:
    virtual ~ZipRunner() = default;

    /// Runs the program with `arguments` (an argument vector, never a shell line) in `workingDirectory`
    /// and waits for it: its exit status, or why it could not run to its end.
    [[nodiscard]] virtual Result<int, QString> run(const QStringList& arguments,
                                                   const QString& workingDirectory) = 0;
};

} // namespace quill
