#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quill::testing {

/// A Unix socket that takes connections and never accepts them (the kernel holds them): a daemon
/// that is stopped, or stuck while it starts. Closed when it goes, which fails a connection under way.
class UnansweredSocket {
public:
    UnansweredSocket()
        : m_path(m_dir.filePath(QStringLiteral("socket")).toUtf8()) {
        const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (listening < 0) {
            return;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy_n(m_path.constData(), std::min<qsizetype>(m_path.size(), sizeof address.sun_path - 1),
                    address.sun_path);
        if (::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening, 16) != 0) {
            ::close(listening);
            return;
        }
        m_socket = listening;
    }
    ~UnansweredSocket() { close(); }
    UnansweredSocket(const UnansweredSocket&) = delete;
    UnansweredSocket& operator=(const UnansweredSocket&) = delete;

    [[nodiscard]] bool listening() const { return m_socket >= 0; }
    /// Its D-Bus address.
    [[nodiscard]] QByteArray address() const { return "unix:path=" + m_path; }
    void close() {
        if (m_socket >= 0) {
            ::close(m_socket);
            m_socket = -1;
        }
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    int m_socket = -1;
};

} // namespace quill::testing
