#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace quill::testing {

/// The messages of the log lines written into the JSON-lines files of `logsFolder`, oldest file first.
[[nodiscard]] inline QStringList logFileMessages(const QString& logsFolder) {
    QStringList messages;
    const QDir logs(logsFolder);
    for (const auto& name : logs.entryList(QDir::Files, QDir::Name)) {
        QFile file(logs.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const auto& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                messages.append(
                    QJsonDocument::fromJson(line).object().value(QStringLiteral("msg")).toString());
            }
        }
    }
    return messages;
}

} // namespace quill::testing
