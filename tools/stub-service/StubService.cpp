/*
 * Runs a loopback HTTP or HTTPS server that picks its answers from its own route table rather than
 * the server library's routing. Catch-all handlers pass requests to Impl::handle, which copies the
 * request, lets answer() choose a reply and has respond() write it out. Routes, scripted replies,
 * recorded requests, the model text and the stop flag are shared between the server's threads and
 * the caller under one mutex. That mutex is not recursive, so route handlers run after it is
 * released. start() binds before it launches the accept thread, and stop() wakes waiting replies
 * before it joins that thread.
 */
#include "stub-service/StubService.h"

#include "core/text/Regex.h"
#include "stub-service/DialectReplies.h"

#include <QHash>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <optional>
#include <stdexcept>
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

// Keeps the pattern compiled beside its route, so that a request only has to run the match.
struct CompiledRoute {
    StubRoute route;
    text::Regex path;
};

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

/// A fresh P-256 key and a self-signed certificate for 127.0.0.1 and localhost, valid for a day.
struct SelfSigned {
    std::unique_ptr<EVP_PKEY, KeyFree> key;
    std::unique_ptr<X509, CertificateFree> certificate;
    QByteArray pem;

    static SelfSigned make() {
        SelfSigned made;
        made.key.reset(EVP_EC_gen("P-256"));
        made.certificate.reset(X509_new());
        X509* cert = made.certificate.get();
        if (!made.key || !cert) {
            throw std::runtime_error("stub service: cannot create a key");
        }
        // Version numbers count from zero, so 2 means X.509 v3, the version that allows the
        // extensions added below.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Starting an hour in the past keeps the certificate valid for a client whose clock runs
        // slightly behind.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, made.key.get());
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(kLoopback), -1, -1, 0);
        // Issuer equals subject, which together with signing by its own key makes the certificate
        // self-signed.
        X509_set_issuer_name(cert, name);
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
        // Clients connect to an IP address, so the alternative name must list it as an IP entry; a
        // DNS entry alone would not match. CA:TRUE lets the certificate act as its own trust
        // anchor in a client's CA list.
        for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                         std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
            X509_add_ext(cert, extension, -1);
            // X509_add_ext stores a copy, so the extension is still owned here and has to be
            // freed.
            X509_EXTENSION_free(extension);
        }
        // Signing comes last because the signature covers the fields and extensions set above; a
        // later change would invalidate it.
        if (X509_sign(cert, made.key.get(), EVP_sha256()) <= 0) {
            throw std::runtime_error("stub service: cannot sign the certificate");
        }
        BIO* out = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(out, cert);
        char* data = nullptr;
        const long size = BIO_get_mem_data(out, &data);
        // The data pointer refers to memory owned by the BIO, so the bytes are copied before the
        // BIO is freed.
        made.pem = QByteArray(data, static_cast<qsizetype>(size));
        BIO_free(out);
        return made;
    }
};

} // namespace

struct StubService::Impl {
    explicit Impl(Scheme scheme) {
        if (scheme == Scheme::https) {
            const SelfSigned identity = SelfSigned::make();
            // The server takes its own references to the key and certificate.
            server = std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get());
            if (!server->is_valid()) {
                throw std::runtime_error("stub service: cannot set up TLS");
            }
            pem = identity.pem;
            https = true;
        } else {
            server = std::make_unique<httplib::Server>();
        }
    }

    std::unique_ptr<httplib::Server> server;
    bool https = false;
    QByteArray pem;
    std::unique_ptr<HostedService> hosted;
    std::thread thread;
    quint16 port = 0;

    // Guards stopping, routes, scripted, recorded and modelText, and is the mutex that pause()
    // waits with.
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
        // wait_for returns the predicate's value, hence the negation. The mutex is released during
        // the wait, so other requests go on, and if stopping is already set the call returns at
        // once.
        return !wake.wait_for(lock, duration, [this] { return stopping; });
    }

    // Matching, taking the scripted reply and recording happen under one lock, so two simultaneous
    // requests can't receive the same queued reply. The chosen route's name is also written into
    // the request.
    StubReply answer(StubRequest& request) {
        StubHandler handler;
        std::optional<StubReply> reply;
        {
            std::lock_guard lock(mutex);
            // Searching from the back lets a route added later override an earlier one with the
            // same method and path.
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
                    // The handler is copied out to be called after the lock is released. The
                    // built-in handlers call modelText(), which takes the same mutex and would
                    // deadlock if called here.
                    handler = match->route.handler;
                }
            }
            // Unmatched requests are recorded too, with an empty route name. This happens before
            // any delay, so a test can see a request while its reply is still waiting.
            recorded.append(request);
        }
        if (reply)
            return *std::move(reply);
        if (handler)
            return handler(request);
        return StubReply::json(R"({"error":{"message":"no stub route for this request"}})", 404);
    }

    void respond(const StubReply& reply, httplib::Response& response) {
        // A delay cut short by stop() ends in a bare 503, without the scripted headers or body.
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
        // The content providers run after this function has returned, when the reply is gone, so
        // they capture their own copy of the body.
        const QByteArray body = reply.body;
        // Chunked encoding without a trickle size sends the whole body as one piece.
        const auto chunk =
            static_cast<std::size_t>(reply.trickleChunk > 0 ? reply.trickleChunk : body.size());
        const auto interval = reply.trickleInterval;
        const auto size = static_cast<std::size_t>(body.size());
        // Writes one piece per call and pauses before the next one.
        auto writePiece = [this, body, chunk, interval, size](std::size_t offset, httplib::DataSink& sink) {
            // For a body of 10 bytes and pieces of 4, the offsets 0, 4 and 8 write 4, 4 and 2
            // bytes. The pause follows the first two pieces but not the last, so the reply ends
            // without an extra wait. Returning false, after a failed write or a stop, aborts the
            // transfer.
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
                    // No length was announced, so the end has to be signalled explicitly. The test
                    // repeats writePiece's arithmetic to detect the last piece; an empty body is
                    // done on the first call.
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

StubService::StubService(Scheme scheme)
    : m_impl(std::make_unique<Impl>(scheme)) {
    // Makes a handler from a body builder and its finish reason. The model text is read for each
    // request, so setModelText() also affects routes that are already installed.
    auto dialect = [this](QByteArray (*body)(const QString&, const QString&), QString finish) {
        return
            [this, body, finish](const StubRequest&) { return StubReply::json(body(modelText(), finish)); };
    };
    // The optional prefix accepts any base path: both /chat/completions and /v1/chat/completions
    // match, while /chat/completions/x does not.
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
    m_impl->server->Get(any, handler)
        .Post(any, handler)
        .Put(any, handler)
        .Patch(any, handler)
        .Delete(any, handler)
        .Options(any, handler);
    // A client that keeps its connection open must not hold up stop() for long.
    m_impl->server->set_keep_alive_timeout(1);
}

StubService::~StubService() {
    // The thread must be joined before Impl is destroyed: it uses Impl through a raw pointer, and
    // destroying a joinable std::thread terminates the program.
    stop();
}

Result<quint16, QString> StubService::start(quint16 port) {
    if (m_impl->thread.joinable())
        return fail(QStringLiteral("the stub service is already running"));
    // The two bind calls report differently, one with a port number and the other with a bool;
    // both are reduced to a port, or a value of 0 or less on failure.
    const int bound = port == 0 ? m_impl->server->bind_to_any_port(kLoopback)
                                : (m_impl->server->bind_to_port(kLoopback, port) ? port : -1);
    if (bound <= 0)
        return fail(QStringLiteral("cannot listen on %1:%2").arg(QLatin1String(kLoopback)).arg(port));
    m_impl->port = static_cast<quint16>(bound);
    {
        std::lock_guard lock(m_impl->mutex);
        // A flag left set by an earlier stop() would make every pause end at once.
        m_impl->stopping = false;
    }
    m_impl->thread = std::thread([impl = m_impl.get()] { impl->server->listen_after_bind(); });
    // stop() only takes effect once the accept loop runs.
    while (!m_impl->server->is_running())
        std::this_thread::yield();
    return m_impl->port;
}

void StubService::stop() {
    // Covers both a service that was never started and one already stopped.
    if (!m_impl->thread.joinable())
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        // The flag is set under the mutex before the notification so that a reply about to wait
        // can't miss it. Without this wake-up, the join below could last as long as the longest
        // scripted delay.
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    m_impl->server->stop();
    m_impl->thread.join();
}

quint16 StubService::port() const {
    return m_impl->port;
}

// The port is 0 until start() succeeds, so the URL is only usable after that.
QString StubService::baseURL() const {
    return QStringLiteral("%1://%2:%3")
        .arg(m_impl->https ? QLatin1String("https") : QLatin1String("http"), QLatin1String(kLoopback))
        .arg(m_impl->port);
}

QByteArray StubService::certificatePem() const {
    return m_impl->pem;
}

HostedService& StubService::enableHostedService() {
    if (!m_impl->hosted) {
        // The callback reads the current model text whenever it is called, so hosted and built-in
        // model replies share one setting.
        m_impl->hosted = std::make_unique<HostedService>([this] { return modelText(); });
        for (StubRoute& route : m_impl->hosted->routes()) {
            addRoute(std::move(route));
        }
    }
    return *m_impl->hosted;
}

void StubService::addRoute(StubRoute route) {
    // The pattern is compiled before the route is moved from, and outside the lock so that
    // requests aren't held up.
    text::Regex path(route.pathPattern);
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes.push_back({std::move(route), std::move(path)});
}

void StubService::enqueue(const QString& routeName, StubReply reply) {
    std::lock_guard lock(m_impl->mutex);
    // The queue is created on first use and the name is not checked against the routes. Routes
    // that share a name share one queue.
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
    // Works on the copy returned by requests(), so the mutex is not held while filtering.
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
