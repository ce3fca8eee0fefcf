#pragma once

#include "core/async/MainThread.h"
#include "replacement/ToastSurface.h"

#include <QList>
#include <memory>
#include <optional>

namespace quill::e2e {

/// What the toast window showed, as the tests read it.
struct ToastLog {
    /// Every content applied, oldest first.
    QList<ToastContent> shown;
    /// The content on screen; nothing once it has faded out or was released.
    std::optional<ToastContent> visible;

    [[nodiscard]] QStringList titles() const {
        QStringList out;
        for (const auto& content : shown) {
            out << content.title;
        }
        return out;
    }
};

/// The toast window of the simulated desktop: records instead of drawing.
class RecordingToastSurface final : public ToastSurface {
public:
    explicit RecordingToastSurface(std::shared_ptr<ToastLog> log)
        : m_log(std::move(log)) {}

    [[nodiscard]] bool isBuilt() const override { return m_built; }
    void build() override { m_built = true; }
    void apply(const ToastContent& content, int) override {
        m_log->shown.append(content);
        m_pending = content;
    }
    void fadeIn() override { m_log->visible = m_pending; }
    void fadeOut(std::function<void()> completion) override {
        m_log->visible.reset();
        postToMain(std::move(completion));
    }
    void release() override {
        m_built = false;
        m_log->visible.reset();
    }

private:
    std::shared_ptr<ToastLog> m_log;
    std::optional<ToastContent> m_pending;
    bool m_built = false;
};

} // namespace quill::e2e
