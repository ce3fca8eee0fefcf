/*
 * Plays back scripted answers in the order they were queued, one queue for sessions and one per
 * URL path for requests, and records what was asked. Delays run on the caller's clock, so with a
 * virtual clock a delayed answer arrives when the test advances time. An empty queue gives a
 * successful answer at once.
 */
#pragma once

#include "core/async/Sleep.h"
#include "providers/OfficialSessionProviding.h"

#include <QList>
#include <deque>
#include <functional>
#include <map>

namespace quill::test {

/// A scripted official session on a clock. Requests are answered from a queue per URL path, each after
/// its delay; a stop request during the delay gives CancellationError. Unscripted requests get 200.
class FakeOfficialSession final : public OfficialSessionProviding {
public:
    struct Scripted {
        Result<HTTPReply, RequestError> result;
        Nanoseconds delay{0};
    };

    explicit FakeOfficialSession(Clock& clock)
        : m_clock(clock) {}

    /// An HTTP reply with a status and headers.
    static Result<HTTPReply, RequestError> reply(int status,
                                                 QList<std::pair<QByteArray, QByteArray>> headers = {}) {
        HTTPReply reply;
        reply.response.statusCode = status;
        reply.response.headers = std::move(headers);
        return reply;
    }

    void script(const QString& path, Result<HTTPReply, RequestError> result,
                Nanoseconds delay = Nanoseconds{0}) {
        m_scripts[path].push_back(Scripted{std::move(result), delay});
    }
    void scriptSession(Result<OfficialAuthSession, RequestError> result, Nanoseconds delay = Nanoseconds{0}) {
        m_sessions.push_back({std::move(result), delay});
    }

    QList<HTTPRequest> requests;
    QStringList requestBaseURLs;
    QStringList sessionBaseURLs;

    [[nodiscard]] QStringList requestPaths() const {
        QStringList paths;
        for (const auto& request : requests) {
            paths.append(request.url().path());
        }
        return paths;
    }

    QCoro::Task<Result<OfficialAuthSession, RequestError>> ensureSession(QString baseURL) override {
        sessionBaseURLs.append(baseURL);
        // Nothing scripted still means a usable session, with 80 credits left and no bonus, so
        // tests that don't care about sessions need no setup.
        if (m_sessions.empty()) {
            co_return OfficialAuthSession{QStringLiteral("installation-0000001"), QStringLiteral("qx2_token"),
                                          80, 0};
        }
        auto next = std::move(m_sessions.front());
        // Taken off the queue before the wait: a second call made during the delay gets the next
        // answer, not this one again.
        m_sessions.pop_front();
        // No stop token reaches this wait, so a session answer runs its full delay.
        co_await sleepFor(m_clock, next.second);
        co_return std::move(next.first);
    }

    QCoro::Task<std::optional<OfficialAuthSession>> currentSession() override { co_return std::nullopt; }
    QCoro::Task<std::optional<OfficialAuthSession>> reloadCurrentSession() override {
        co_return std::nullopt;
    }

    QCoro::Task<Result<HTTPReply, RequestError>> data(HTTPRequest request, QString baseURL,
                                                      std::stop_token stop) override {
        // The path is read first because the next line moves the request away.
        const QString path = request.url().path();
        requests.append(std::move(request));
        requestBaseURLs.append(baseURL);
        // A path seen for the first time gets an empty queue here, which then counts as
        // unscripted.
        auto& queue = m_scripts[path];
        if (queue.empty()) {
            co_return reply(200);
        }
        auto next = std::move(queue.front());
        queue.pop_front();
        // A stopped wait has already used up its scripted answer; a retry on the same path gets
        // the one after it.
        if (!co_await sleepFor(m_clock, next.delay, stop)) {
            co_return Result<HTTPReply, RequestError>(fail(RequestError{CancellationError{}}));
        }
        co_return std::move(next.result);
    }

private:
    // Held by reference, so the clock must outlive the session; fixtures declare it first.
    Clock& m_clock;
    std::map<QString, std::deque<Scripted>> m_scripts;
    std::deque<std::pair<Result<OfficialAuthSession, RequestError>, Nanoseconds>> m_sessions;
};

} // namespace quill::test
