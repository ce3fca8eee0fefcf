#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace quill::testing {

/// The application's JSON-lines log, read from the start of this test.
class AppLog {
public:
    AppLog();

    [[nodiscard]] QList<QJsonObject> lines(const QString& message) const;
    /// Every line since the start of this test, in the order written.
    [[nodiscard]] QList<QJsonObject> entries() const;
    [[nodiscard]] bool has(const QString& message) const { return !lines(message).isEmpty(); }
    /// The context of the first line with `message`; empty when there is none.
    [[nodiscard]] QJsonObject firstContext(const QString& message) const;
    [[nodiscard]] QString dump() const;

private:
    qsizetype m_skip = 0;
};

} // namespace quill::testing
