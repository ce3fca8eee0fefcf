/*
 * Reads the JSON-lines log back from disk on every query, so a caller that polls sees lines
 * written since its last call. The constructor counts the objects already there, and the queries
 * pass over that many from the front.
 */
#include "AppLog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <algorithm>

namespace quill::testing {
namespace {

QString stateHome() {
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    return state.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/state") : state;
}

QList<QJsonObject> allLines() {
    QList<QJsonObject> lines;
    QDir dir(stateHome() + QStringLiteral("/quillorane/logs"));
    // Positions counted by m_skip follow file name order, then line order within a file, so a
    // changed sort would shift where the test starts.
    for (const auto& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const auto& line : file.readAll().split('\n')) {
            const auto object = QJsonDocument::fromJson(line).object();
            // The empty piece after a final newline and a half-written line both parse to an empty
            // object, and are not counted.
            if (!object.isEmpty()) {
                lines.append(object);
            }
        }
    }
    return lines;
}

} // namespace

AppLog::AppLog()
    : m_skip(allLines().size()) {}

QList<QJsonObject> AppLog::lines(const QString& message) const {
    QList<QJsonObject> found;
    const auto all = allLines();
    for (qsizetype i = m_skip; i < all.size(); ++i) {
        if (all[i].value(QStringLiteral("msg")).toString() == message) {
            found.append(all[i]);
        }
    }
    return found;
}

QList<QJsonObject> AppLog::entries() const {
    auto all = allLines();
    // The removed range must lie inside the list: with m_skip 5 and 3 objects, 3 go.
    all.remove(0, std::min(m_skip, all.size()));
    return all;
}

QJsonObject AppLog::firstContext(const QString& message) const {
    const auto found = lines(message);
    return found.isEmpty() ? QJsonObject() : found.front().value(QStringLiteral("ctx")).toObject();
}

QString AppLog::dump() const {
    QString text;
    const auto all = allLines();
    for (qsizetype i = m_skip; i < all.size(); ++i) {
        text += QString::fromUtf8(QJsonDocument(all[i]).toJson(QJsonDocument::Compact)) + u'\n';
    }
    return text;
}

} // namespace quill::testing
