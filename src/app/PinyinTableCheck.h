#pragma once

#include <QStringList>

namespace quill {

/// Whether the full-pinyin decoder's table files can be found and read in the application's resources.
class PinyinTableCheck {
public:
    /// "pinyin/<name>.<ext>" of every table file that is missing or unreadable.
    [[nodiscard]] static QStringList missingFiles();
};

} // namespace quill
