#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <functional>
#include <mutex>

namespace quill::e2e {

/// The lines a logger echoed, read back as JSON objects.
class LogLines {
public:
    /// Any thread (the history writer logs its failures from its queue).
    void append(const QByteArray& line) {
        {
            const std::lock_guard lock(m_mutex);
            m_lines.append(line.trimmed());
        }
        if (onMessage) {
            onMessage(QJsonDocument::fromJson(line).object().value(QStringLiteral("msg")).toString());
        }
    }
    /// Called with the message of every line as it is written (to change the desktop at that moment).
    std::function<void(const QString&)> onMessage;
    void clear() {
        const std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

    /// Every message, oldest first.
    [[nodiscard]] QStringList messages() const {
        QStringList out;
        for (const auto& line : lines()) {
            out << QJsonDocument::fromJson(line).object().value(QStringLiteral("msg")).toString();
        }
        return out;
    }
    /// The contexts of the lines with message `message`, oldest first.
    [[nodiscard]] QList<QJsonObject> contexts(const QString& message) const {
        QList<QJsonObject> out;
        for (const auto& line : lines()) {
            const auto object = QJsonDocument::fromJson(line).object();
            if (object.value(QStringLiteral("msg")).toString() == message) {
                out.append(object.value(QStringLiteral("ctx")).toObject());
            }
        }
        return out;
    }
    [[nodiscard]] bool contains(const QString& message) const { return messages().contains(message); }
    [[nodiscard]] int count(const QString& message) const {
        return static_cast<int>(messages().count(message));
    }

private:
    [[nodiscard]] QList<QByteArray> lines() const {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

    mutable std::mutex m_mutex;
    QList<QByteArray> m_lines;
};

} // namespace quill::e2e
