#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace quill {

/// Runs work items one after another on a private thread (file writes, database writes).
/// Destruction runs what is queued, then joins.
class SerialQueue {
public:
    explicit SerialQueue(QString name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    /// Queues `work` and returns at once.
    void async(std::function<void()> work);
    /// Runs `work` on the queue and waits for it (runs inline when called from the queue itself).
    void sync(const std::function<void()>& work);
    /// Waits until everything queued so far has run (tests and shutdown).
    void drain();

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void loop();

    QString m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_work;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quill
