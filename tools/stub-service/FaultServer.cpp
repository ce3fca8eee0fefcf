/*
 * Plays one scripted HTTP reply to each connection over plain sockets, so a body can be cut short
 * or stalled on purpose. start() binds the listener and launches an accept thread, which gives
 * each connection a thread of its own: it reads one request, sends the head and then the body in
 * pieces. The reply does not change after construction, so those threads read it without a lock,
 * while the counters are atomic. Socket waits go through poll and also watch a stop event, which
 * lets stop() wake the threads and join them.
 */
#include "stub-service/FaultServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace quill::stub {

namespace {

// Upper limit of one body write. The blank filler is a single buffer of this size sent again and
// again, so memory use does not grow with fillBytes.
constexpr qint64 kPiece = 64 * 1024;

// Owns one file descriptor and closes it when destroyed or replaced. Copying is deleted because
// two owners would close the same number twice, and by then it may belong to another file. A
// negative value means that nothing is owned.
class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

} // namespace

// Feeds one 1 MiB block of zeros to zlib repeatedly, so the uncompressed data never exists in
// memory as a whole. For 2.5 MiB the outer loop takes 1 MiB, 1 MiB and 512 KiB, and the last round
// passes Z_FINISH. Zero bytes still take one such round, which gives a complete stream of empty
// content.
QByteArray FaultReply::deflatedZeros(qint64 bytes) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const std::vector<unsigned char> zeros(1 << 20, 0);
    std::vector<unsigned char> out(1 << 16);
    QByteArray compressed;
    qint64 left = bytes;
    int flush = Z_NO_FLUSH;
    do {
        const auto take = std::min<qint64>(left, static_cast<qint64>(zeros.size()));
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = const_cast<unsigned char*>(zeros.data());
        stream.avail_in = static_cast<uInt>(take);
        // A completely filled output buffer may mean that more is pending, so deflate runs again
        // until it leaves room.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, flush);
            compressed.append(reinterpret_cast<const char*>(out.data()),
                              static_cast<qsizetype>(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return compressed;
}

struct FaultServer::Impl {
    explicit Impl(FaultReply r)
        : reply(std::move(r)) {}

    FaultReply reply;
    Fd listener;
    /// Readable once the server stops: every wait watches it, so stopping takes no time-out.
    Fd stopped{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<qint64> written{0};
    std::atomic<int> ended{0};
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> connections;

    /// Waits until `fd` can do `events` or the server stops; false when it stopped or the peer went away.
    bool waitFor(int fd, short events) const {
        while (!stopping) {
            // poll skips entries with a negative descriptor, so without an eventfd the time-out
            // alone brings an idle wait back to `stopping`.
            pollfd p[2] = {{fd, events, 0}, {stopped.get(), POLLIN, 0}};
            const int n = ::poll(p, 2, wakeTimeout());
            if (n > 0 && !stopping && p[0].revents != 0) {
                // A hang-up alone still counts as ready: the caller's next recv or send then finds
                // out that the peer is gone. An error fails the wait unless the wanted event is
                // reported with it.
                return (p[0].revents & (POLLERR | POLLNVAL)) == 0 || (p[0].revents & events) != 0;
            }
            if (n < 0 && errno != EINTR) {
                return false;
            }
        }
        return false;
    }

    /// Without the event (no eventfd), waits look at `stopping` every 20 ms instead.
    [[nodiscard]] int wakeTimeout() const { return stopped.get() < 0 ? 20 : -1; }

    /// Blocks until the server stops.
    void waitForStop() const {
        while (!stopping) {
            pollfd p{stopped.get(), POLLIN, 0};
            ::poll(&p, 1, wakeTimeout());
        }
    }

    bool sendAll(int fd, const char* data, qint64 size, bool countsAsBody) {
        while (size > 0) {
            if (!waitFor(fd, POLLOUT)) {
                return false;
            }
            // The sockets are blocking, so MSG_DONTWAIT keeps a large send from hanging where the
            // stop event cannot reach it. MSG_NOSIGNAL turns a closed peer into an error return
            // instead of a SIGPIPE, which by default ends the process.
            const auto n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    continue;
                }
                return false;
            }
            data += n;
            size -= n;
            if (countsAsBody) {
                written += n;
            }
        }
        return true;
    }

    /// Reads one request (head and a body of its Content-Length); false when none came.
    bool readRequest(int fd) {
        QByteArray request;
        qsizetype headEnd = -1;
        qint64 bodyLength = 0;
        char buffer[4096];
        // 4 is the length of the blank-line separator. With the head ending at offset 100 and a
        // body of 20, reading goes on until 124 bytes are there. Without a Content-Length, the end
        // of the head completes the request.
        while (headEnd < 0 || request.size() < headEnd + 4 + bodyLength) {
            if (!waitFor(fd, POLLIN)) {
                return false;
            }
            const auto n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                return false;
            }
            if (n > 0) {
                request.append(buffer, n);
            }
            if (headEnd < 0 && (headEnd = request.indexOf("\r\n\r\n")) >= 0) {
                const auto lower = request.left(headEnd).toLower();
                const auto at = lower.indexOf("\r\ncontent-length:");
                if (at >= 0) {
                    // The search starts at + 2 to step over the line break that begins the match;
                    // 17 is the length of the whole matched text. When this is the last header, no
                    // line break follows and mid with -1 takes the rest.
                    const auto lineEnd = lower.indexOf("\r\n", at + 2);
                    bodyLength =
                        lower.mid(at + 17, lineEnd < 0 ? -1 : lineEnd - at - 17).trimmed().toLongLong();
                }
            }
        }
        return true;
    }

    // Hands the body to `write` piece by piece and leaves the framing to it: 10 prefix bytes and
    // 100000 blanks go out as 10, 65536 and 34464. Reaching a cut returns true; a stall or a
    // failed write returns false.
    bool writeBody(qint64 total, const std::function<bool(const char*, qint64)>& write) const {
        const QByteArray blanks(kPiece, ' ');
        qint64 limit = reply.cutAfter ? std::min(*reply.cutAfter, total) : total;
        qint64 offset = 0;
        while (offset < limit) {
            const char* data = nullptr;
            qint64 size = 0;
            if (offset < reply.prefix.size()) {
                data = reply.prefix.constData() + offset;
                size = std::min<qint64>(reply.prefix.size() - offset, kPiece);
            } else {
                data = blanks.constData();
                size = kPiece;
            }
            size = std::min(size, limit - offset);
            if (reply.stallAfter) {
                if (offset >= *reply.stallAfter) {
                    waitForStop();
                    return false;
                }
                // Shortens the piece to end exactly at the stall point: with stallAfter 100, the
                // next round starts at offset 100 and waits.
                size = std::min(size, *reply.stallAfter - offset);
            }
            if (!write(data, size)) {
                return false;
            }
            offset += size;
        }
        return true;
    }

    void serve(int fd) {
        Fd connection(fd);
        if (!readRequest(fd)) {
            ++ended;
            return;
        }
        // The full size is announced even when cutAfter is smaller, which is how a cut body falls
        // short of its Content-Length.
        const qint64 total = reply.prefix.size() + reply.fillBytes;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Fault\r\n";
        for (const auto& [name, value] : reply.headers) {
            head += name + ": " + value + "\r\n";
        }
        switch (reply.framing) {
        case BodyFraming::contentLength:
            head += "Content-Length: " + QByteArray::number(total) + "\r\n";
            break;
        case BodyFraming::chunked:
            head += "Transfer-Encoding: chunked\r\n";
            break;
        case BodyFraming::closeDelimited:
            break;
        }
        head += "Connection: close\r\n\r\n";
        bool ok = sendAll(fd, head.constData(), head.size(), false);
        if (ok) {
            if (reply.framing == BodyFraming::chunked) {
                ok = writeBody(total, [this, fd](const char* data, qint64 size) {
                    // Chunk sizes are hexadecimal, so a full piece of 65536 bytes is announced as
                    // 10000. Only the data itself counts as body.
                    const QByteArray sizeLine = QByteArray::number(size, 16) + "\r\n";
                    return sendAll(fd, sizeLine.constData(), sizeLine.size(), false) &&
                           sendAll(fd, data, size, true) && sendAll(fd, "\r\n", 2, false);
                });
                // The missing zero chunk is what tells a client that a chunked body was cut.
                if (ok && !reply.cutAfter) {
                    ok = sendAll(fd, "0\r\n\r\n", 5, false);
                }
            } else {
                ok = writeBody(total, [this, fd](const char* data, qint64 size) {
                    return sendAll(fd, data, size, true);
                });
            }
        }
        if (reply.reset) {
            // A zero linger time makes the close at the end of this method send a reset and drop
            // unsent data.
            const linger immediate{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
        } else {
            ::shutdown(fd, SHUT_WR);
        }
        ++ended;
    }

    void acceptLoop() {
        while (!stopping) {
            if (!waitFor(listener.get(), POLLIN)) {
                continue;
            }
            const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            std::lock_guard lock(mutex);
            connections.emplace_back([this, fd] { serve(fd); });
        }
    }
};

FaultServer::FaultServer(FaultReply reply)
    : m_impl(std::make_unique<Impl>(std::move(reply))) {}

FaultServer::~FaultServer() {
    stop();
}

// Port 0 in the zeroed address lets the kernel choose, and getsockname reads the choice back. On
// failure no thread has been started, so stop() has nothing to join.
Result<quint16, QString> FaultServer::start() {
    m_impl->listener.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_impl->listener.get() < 0 ||
        ::bind(m_impl->listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_impl->listener.get(), 16) != 0 ||
        ::getsockname(m_impl->listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return fail(QStringLiteral("fault server: cannot listen on 127.0.0.1"));
    }
    m_impl->port = ntohs(address.sin_port);
    m_impl->acceptor = std::thread([impl = m_impl.get()] { impl->acceptLoop(); });
    return m_impl->port;
}

void FaultServer::stop() {
    // The flag goes first, so a thread woken by the event finds it set. Nothing reads the event,
    // so it stays readable for every waiter. The flag is never cleared: a stopped server does not
    // serve again.
    m_impl->stopping = true;
    const quint64 one = 1;
    [[maybe_unused]] const auto written = ::write(m_impl->stopped.get(), &one, sizeof one);
    // The acceptor ends before the vector is taken, so no connection thread can be added after the
    // swap and missed by the joins.
    if (m_impl->acceptor.joinable()) {
        m_impl->acceptor.join();
    }
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(m_impl->mutex);
        connections.swap(m_impl->connections);
    }
    for (auto& connection : connections) {
        connection.join();
    }
}

QString FaultServer::baseURL() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_impl->port);
}

qint64 FaultServer::bodyBytesWritten() const {
    return m_impl->written;
}

int FaultServer::connectionsEnded() const {
    return m_impl->ended;
}

} // namespace quill::stub
