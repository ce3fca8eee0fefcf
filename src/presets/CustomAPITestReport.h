#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace quill {

/// The result of one finished connection test of the editor's draft and key.
struct CustomAPITestReport {
    QUuid id; ///< fresh for every report, so a view sees each result as a new one
    bool succeeded = false;
    QString message;
    std::optional<QString> output;  ///< the translated probe, on success only
    std::optional<QString> details; ///< the failure details, on failure only
    double elapsed = 0.0;           ///< seconds from the start of the test to its completion
};

} // namespace quill
