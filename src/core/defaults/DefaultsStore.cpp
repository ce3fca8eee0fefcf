#include "core/defaults/DefaultsStore.h"

#include "core/paths/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>
#include <sys/stat.h>

namespace quill {

namespace {

// On disk every value is a one-key object naming its kind, so a string "1" and the integer 1 stay apart.
QJsonObject encode(const DefaultsStore::Value& value) {
    return std::visit(
        [](const auto& v) -> QJsonObject {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, QByteArray>) {
                return {{QStringLiteral("data"), QString::fromLatin1(v.toBase64())}};
            } else if constexpr (std::is_same_v<V, QString>) {
                return {{QStringLiteral("string"), v}};
            } else if constexpr (std::is_same_v<V, qint64>) {
                return {{QStringLiteral("integer"), v}};
            } else if constexpr (std::is_same_v<V, double>) {
                return {{QStringLiteral("double"), v}};
            } else {
                return {{QStringLiteral("bool"), v}};
            }
        },
        value);
}

std::optional<DefaultsStore::Value> decode(const QJsonValue& json) {
    if (!json.isObject() || json.toObject().size() != 1) {
        return std::nullopt;
    }
    const auto object = json.toObject();
    const auto kind = object.begin().key();
    const auto v = object.begin().value();
    if (kind == QLatin1String("data") && v.isString()) {
        auto bytes =
            QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (bytes) {
            return DefaultsStore::Value{*bytes};
        }
    } else if (kind == QLatin1String("string") && v.isString()) {
        return DefaultsStore::Value{v.toString()};
    } else if (kind == QLatin1String("integer") && v.isDouble()) {
        return DefaultsStore::Value{v.toInteger()};
    } else if (kind == QLatin1String("double") && v.isDouble()) {
        return DefaultsStore::Value{v.toDouble()};
    } else if (kind == QLatin1String("bool") && v.isBool()) {
        return DefaultsStore::Value{v.toBool()};
    }
    return std::nullopt;
}

} // namespace

DefaultsStore::DefaultsStore(QString path)
    : m_path(std::move(path)) {
    std::lock_guard lock(m_mutex);
    loadLocked();
}

DefaultsStore& DefaultsStore::standard() {
    static DefaultsStore store(paths::appConfigDir() + QStringLiteral("/defaults.json"));
    return store;
}

void DefaultsStore::loadLocked() {
    QFile file(m_path);
    if (!file.exists()) {
        return;
    }
    QJsonParseError error{};
    const auto document =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &error) : QJsonDocument();
    file.close();
    if (!document.isObject()) {
        // Keep the unreadable file for the user instead of overwriting it on the next write.
        QFile::remove(m_path + QStringLiteral(".unreadable"));
        QFile::rename(m_path, m_path + QStringLiteral(".unreadable"));
        return;
    }
    const auto object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (auto value = decode(it.value())) {
            m_values.emplace(it.key(), std::move(*value));
        }
    }
}

void DefaultsStore::saveLocked() {
    if (m_path.isEmpty()) {
        return;
    }
    QJsonObject object;
    for (const auto& [key, value] : m_values) {
        object.insert(key, encode(value));
    }
    const auto dir = QFileInfo(m_path).absolutePath();
    if (auto made = paths::ensurePrivateDir(dir); !made.ok()) {
        m_lastWriteError = made.error();
        return;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastWriteError = file.errorString();
        return;
    }
    ::fchmod(file.handle(), S_IRUSR | S_IWUSR);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        m_lastWriteError = file.errorString();
        return;
    }
    m_lastWriteError.clear();
}

std::optional<DefaultsStore::Value> DefaultsStore::object(const QString& key) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_values.find(key);
    if (it == m_values.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<QByteArray> DefaultsStore::data(const QString& key) const {
    const auto value = object(key);
    if (value && std::holds_alternative<QByteArray>(*value)) {
        return std::get<QByteArray>(*value);
    }
    return std::nullopt;
}

std::optional<QString> DefaultsStore::string(const QString& key) const {
    const auto value = object(key);
    if (value && std::holds_alternative<QString>(*value)) {
        return std::get<QString>(*value);
    }
    return std::nullopt;
}

std::optional<qint64> DefaultsStore::integer(const QString& key) const {
    const auto value = object(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* i = std::get_if<qint64>(&*value)) {
        return *i;
    }
    if (const auto* d = std::get_if<double>(&*value); d && std::isfinite(*d) && std::abs(*d) < 9.2e18) {
        return static_cast<qint64>(*d);
    }
    if (const auto* b = std::get_if<bool>(&*value)) {
        return *b ? 1 : 0;
    }
    return std::nullopt;
}

std::optional<double> DefaultsStore::doubleValue(const QString& key) const {
    const auto value = object(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* d = std::get_if<double>(&*value)) {
        return *d;
    }
    if (const auto* i = std::get_if<qint64>(&*value)) {
        return static_cast<double>(*i);
    }
    return std::nullopt;
}

std::optional<bool> DefaultsStore::boolean(const QString& key) const {
    const auto value = object(key);
    if (!value) {
        return std::nullopt;
    }
    if (const auto* b = std::get_if<bool>(&*value)) {
        return *b;
    }
    if (const auto* i = std::get_if<qint64>(&*value); i && (*i == 0 || *i == 1)) {
        return *i == 1;
    }
    return std::nullopt;
}

void DefaultsStore::set(const QString& key, Value value) {
    std::lock_guard lock(m_mutex);
    m_values.insert_or_assign(key, std::move(value));
    saveLocked();
}

void DefaultsStore::remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    if (m_values.erase(key) > 0) {
        saveLocked();
    }
}

QString DefaultsStore::lastWriteError() const {
    std::lock_guard lock(m_mutex);
    return m_lastWriteError;
}

} // namespace quill
