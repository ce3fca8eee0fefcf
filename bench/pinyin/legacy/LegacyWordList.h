#pragma once

#include <QSet>
#include <QString>

namespace quill::legacy {

/// The English word list as the detector used to read it (a copy of every line, trimmed, normalised and
/// lower-cased before the test); kept only so the benchmarks can run it side by side with the current one.
[[nodiscard]] QSet<QString> legacyWordList(const QString& path);

} // namespace quill::legacy
