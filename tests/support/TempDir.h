#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quill::test {

/// Permission bits (e.g. 0600) of a file or folder; -1 when it does not exist.
inline int unixMode(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return -1;
    }
    return static_cast<int>(info.st_mode & 0777);
}

/// A private temporary folder that also points the XDG variables into itself for the test's lifetime.
class ScopedXdgHome {
public:
    ScopedXdgHome() {
        EXPECT_TRUE(m_dir.isValid());
        for (const auto* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            m_saved.emplace_back(name, qgetenv(name));
            qputenv(name, QFile::encodeName(m_dir.path() + QLatin1Char('/') + QLatin1String(name)));
        }
    }
    ~ScopedXdgHome() {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull()) {
                qunsetenv(name);
            } else {
                qputenv(name, value);
            }
        }
    }
    [[nodiscard]] QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

} // namespace quill::test
