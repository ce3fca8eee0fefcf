#include "stub-service/StubService.h"

#include "core/text/Regex.h"
#include "stub-service/DialectReplies.h"

#include <QHash>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <thread>

namespace quill::stub {

namespace {

constexpr auto kLoopback = "127.0.0.1";

QByteArray toBytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toStd(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

StubRequest record(const httplib::Request& request) {
    StubRequest recorded;
    recorded.method = toBytes(request.method);
    recorded.path = QString::fromStdString(request.path);
    recorded.target = toBytes(request.target);
    for (const auto& [name, value] : request.headers)
        recorded.headers.append({toBytes(name), toBytes(value)});
    recorded.body = toBytes(request.body);
    return recorded;
}

struct CompiledRoute {
    StubRoute route;
    text::Regex path;
};

} // namespace

struct StubService::Impl {
    httplib::Server server;
    std::thread thread;
    quint16 port = 0;

    mutable std::mutex mutex;
    std::condition_variable wake; ///< signalled when the service stops
    bool stopping = false;
    std::vector<CompiledRoute> routes;
    QHash<QString, std::deque<StubReply>> scripted;
    QList<StubRequest> recorded;
    QString modelText = QStringLiteral("stub reply");

    /// Waits `duration` unless the service stops first; false when it stopped.
    bool pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, duration, [this] { return stopping; });
    }

    StubReply answer(StubRequest& request) {
        StubHandler handler;
        std::optional<StubReply> reply;
        {
            std::lock_guard lock(mutex);
            const auto match = std::find_if(routes.rbegin(), routes.rend(), [&](const CompiledRoute& r) {
                return r.route.method == request.method && r.path.matches(request.path);
            });
            if (match != routes.rend()) {
                request.route = match->route.name;
                auto queue = scripted.find(request.route);
                if (queue != scripted.end() && !queue->empty()) {
                    reply = std::move(queue->front());
                    queue->pop_front();
                } else {
                    handler = match->route.handler;
                }
            }
            recorded.append(request);
        }
        if (reply)
            return *std::move(reply);
        if (handler)
            return handler(request);
        return StubReply::json(R"({"error":{"message":"no stub route for this request"}})", 404);
    }

    void respond(const StubReply& reply, httplib::Response& response) {
        if (reply.delay.count() > 0 && !pause(reply.delay)) {
            response.status = 503;
            return;
        }
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            response.set_header(toStd(name), toStd(value));
        const std::string contentType = toStd(reply.contentType);
        if (reply.trickleChunk <= 0 && !reply.chunked) {
            response.set_content(toStd(reply.body), contentType);
            return;
        }
        const QByteArray body = reply.body;
        const auto chunk =
            static_cast<std::size_t>(reply.trickleChunk > 0 ? reply.trickleChunk : body.size());
        const auto interval = reply.trickleInterval;
        const auto size = static_cast<std::size_t>(body.size());
        // Writes one piece per call and pauses before the next one.
        auto writePiece = [this, body, chunk, interval, size](std::size_t offset, httplib::DataSink& sink) {
            const std::size_t n = std::min(chunk, size - offset);
            if (n > 0 && !sink.write(body.constData() + offset, n))
                return false;
            if (offset + n >= size)
                return true;
            return interval.count() <= 0 || pause(interval);
        };
        if (reply.chunked) {
            response.set_chunked_content_provider(
                contentType, [writePiece, chunk, size](std::size_t offset, httplib::DataSink& sink) {
                    if (!writePiece(offset, sink))
                        return false;
                    if (offset + std::min(chunk, size - offset) >= size)
                        sink.done();
                    return true;
                });
        } else {
            response.set_content_provider(
                size, contentType, [writePiece](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    return writePiece(offset, sink);
                });
        }
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        StubRequest recordedRequest = record(request);
        const StubReply reply = answer(recordedRequest);
        respond(reply, response);
    }
};

StubService::StubService()
    : m_impl(std::make_unique<Impl>()) {
    auto dialect = [this](QByteArray (*body)(const QString&, const QString&), QString finish) {
        return
            [this, body, finish](const StubRequest&) { return StubReply::json(body(modelText(), finish)); };
    };
    addRoute({kOpenAIChat, "POST", QStringLiteral("(?:/.*)?/chat/completions"),
              dialect(&openAIChatBody, QStringLiteral("stop"))});
    addRoute({kAnthropicMessages, "POST", QStringLiteral("(?:/.*)?/messages"),
              dialect(&anthropicMessageBody, QStringLiteral("end_turn"))});
    addRoute({kGeminiGenerate, "POST", QStringLiteral("(?:/.*)?/models/[^/]+:generateContent"),
              dialect(&geminiGenerateBody, QStringLiteral("STOP"))});

    const auto handler = [impl = m_impl.get()](const httplib::Request& request, httplib::Response& response) {
        impl->handle(request, response);
    };
    const std::string any = ".*";
    m_impl->server.Get(any, handler)
        .Post(any, handler)
        .Put(any, handler)
        .Patch(any, handler)
        .Delete(any, handler)
        .Options(any, handler);
    // A client that keeps its connection open must not hold up stop() for long.
    m_impl->server.set_keep_alive_timeout(1);
}

StubService::~StubService() {
    stop();
}

Result<quint16, QString> StubService::start(quint16 port) {
    if (m_impl->thread.joinable())
        return fail(QStringLiteral("the stub service is already running"));
    const int bound = port == 0 ? m_impl->server.bind_to_any_port(kLoopback)
                                : (m_impl->server.bind_to_port(kLoopback, port) ? port : -1);
    if (bound <= 0)
        return fail(QStringLiteral("cannot listen on %1:%2").arg(QLatin1String(kLoopback)).arg(port));
    m_impl->port = static_cast<quint16>(bound);
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = false;
    }
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->server.listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    while (!m_impl->server.is_running())
        std::this_thread::yield();
    return m_impl->port;
}

void StubService::stop() {
    if (!m_impl->thread.joinable())
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    m_impl->server.stop();
    m_impl->thread.join();
}

quint16 StubService::port() const {
    return m_impl->port;
}

QString StubService::baseURL() const {
    return QStringLiteral("http://%1:%2").arg(QLatin1String(kLoopback)).arg(m_impl->port);
}

void StubService::addRoute(StubRoute route) {
    text::Regex path(route.pathPattern);
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes.push_back({std::move(route), std::move(path)});
}

void StubService::enqueue(const QString& routeName, StubReply reply) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->scripted[routeName].push_back(std::move(reply));
}

void StubService::setModelText(const QString& text) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->modelText = text;
}

QString StubService::modelText() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->modelText;
}

QList<StubRequest> StubService::requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->recorded;
}

QList<StubRequest> StubService::requests(const QString& routeName) const {
    QList<StubRequest> matching;
    for (const StubRequest& request : requests()) {
        if (request.route == routeName)
            matching.append(request);
    }
    return matching;
}

void StubService::clearRequests() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->recorded.clear();
}

} // namespace quill::stub
