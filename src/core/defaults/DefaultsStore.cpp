#include "core/defaults/DefaultsStore.h"

#include "core/files/FileGate.h"
#include "core/paths/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Only what writing it back would reproduce is read as a value: a whole-number literal for an integer,
// canonical base64 for data. Anything else stays as it was found.
std::optional<DefaultsStore::Value> decode(const QJsonValue& json) {
    if (!json.isObject() || json.toObject().size() != 1) {
        return std::nullopt;
    }
    const auto object = json.toObject();
    const auto kind = object.begin().key();
    const auto v = object.begin().value();
    if (kind == QLatin1String("data") && v.isString()) {
        const auto text = v.toString().toLatin1();
        auto bytes = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (bytes && bytes.decoded.toBase64() == text) {
            return DefaultsStore::Value{*bytes};
        }
    } else if (kind == QLatin1String("string") && v.isString()) {
        return DefaultsStore::Value{v.toString()};
    } else if (kind == QLatin1String("integer") && v.toVariant().typeId() == QMetaType::LongLong) {
        return DefaultsStore::Value{v.toInteger()};
    } else if (kind == QLatin1String("double") && v.isDouble() && std::isfinite(v.toDouble())) {
        return DefaultsStore::Value{v.toDouble()};
    } else if (kind == QLatin1String("bool") && v.isBool()) {
        return DefaultsStore::Value{v.toBool()};
    }
    return std::nullopt;
}

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// The members of a JSON object text that is known to parse, each with the exact bytes of its value, so
/// that what is not understood can be written back as it was. Empty when the scan fails.
class RawMembers {
public:
    explicit RawMembers(const QByteArray& text)
        : m_text(text) {}

    std::map<QString, QByteArray> scan() {
        std::map<QString, QByteArray> members;
        skipSpace();
        if (!take('{')) {
            return {};
        }
        skipSpace();
        if (take('}')) {
            return members;
        }
        for (;;) {
            skipSpace();
            const qsizetype keyStart = m_at;
            if (!at('"') || !skipString()) {
                return {};
            }
            const auto key = QJsonDocument::fromJson("[" + m_text.mid(keyStart, m_at - keyStart) + "]");
            skipSpace();
            if (!take(':')) {
                return {};
            }
            skipSpace();
            const qsizetype valueStart = m_at;
            if (!skipValue()) {
                return {};
            }
            members.insert_or_assign(key.array().at(0).toString(), m_text.mid(valueStart, m_at - valueStart));
            skipSpace();
            if (take('}')) {
                return members;
            }
            if (!take(',')) {
                return {};
            }
        }
    }

private:
    bool at(char c) const { return m_at < m_text.size() && m_text[m_at] == c; }
    bool take(char c) {
        if (!at(c)) {
            return false;
        }
        ++m_at;
        return true;
    }
    void skipSpace() {
        while (m_at < m_text.size() && isJsonSpace(m_text[m_at])) {
            ++m_at;
        }
    }
    bool skipString() {
        for (++m_at; m_at < m_text.size(); ++m_at) {
            if (m_text[m_at] == '\\') {
                ++m_at;
            } else if (m_text[m_at] == '"') {
                ++m_at;
                return true;
            }
        }
        return false;
    }
    bool skipValue() {
        if (at('"')) {
            return skipString();
        }
        if (at('{') || at('[')) {
            int depth = 0;
            while (m_at < m_text.size()) {
                const char c = m_text[m_at];
                if (c == '"') {
                    if (!skipString()) {
                        return false;
                    }
                    continue;
                }
                ++m_at;
                if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    return true;
                }
            }
            return false;
        }
        const qsizetype start = m_at;
        while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != '}' &&
               !isJsonSpace(m_text[m_at])) {
            ++m_at;
        }
        return m_at > start;
    }

    const QByteArray& m_text;
    qsizetype m_at = 0;
};

QByteArray jsonKey(const QString& key) {
    const auto array = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

struct FileRead {
    QByteArray bytes;
    bool missing = false;
    int error = 0;   // errno of a failed open or read; 0 when the whole file was read
    QString strange; // why the file holds no settings record at all (a FIFO, a huge file): it goes aside
    QString linked;  // what a link leads to that is no settings file: left as it is
};

FileRead readSettingsFile(const QString& path) {
    FileRead result;
    auto read = FileGate::read(path, DefaultsStore::kLargestFileBytes, FileGate::Links::follow);
    if (read.ok()) {
        result.missing = !read.value().has_value();
        result.bytes = std::move(read).value().value_or(QByteArray());
        return result;
    }
    const auto& refusal = read.error();
    if (!refusal.foreign()) {
        result.error = refusal.error;
    } else if (refusal.look.link) {
        result.linked = refusal.reason; // what the link leads to is the user's: never moved nor written
    } else if (refusal.look.kind == FileLook::Kind::directory) {
        result.error = EISDIR; // as a read would fail: left alone
    } else if (refusal.look.kind == FileLook::Kind::regular) {
        result.strange = QStringLiteral("%1 bytes, more than a settings record holds").arg(refusal.look.size);
    } else {
        result.strange = QStringLiteral("not a regular file but %1").arg(refusal.reason);
    }
    return result;
}

} // namespace

DefaultsStore::DefaultsStore(QString path, WarningSink warn, AtomicFileWriter writer)
    : m_path(std::move(path))
    , m_warn(std::move(warn))
    , m_writer(std::move(writer)) {
    std::lock_guard lock(m_mutex);
    loadLocked();
}

DefaultsStore& DefaultsStore::standard() {
    static DefaultsStore store(paths::appConfigDir() + QStringLiteral("/defaults.json"),
                               [](const QString& message) { qWarning("%s", qUtf8Printable(message)); });
    return store;
}

void DefaultsStore::setWarningSink(WarningSink warn) {
    std::lock_guard lock(m_mutex);
    m_warn = std::move(warn);
}

void DefaultsStore::warn(const std::optional<QString>& message) const {
    WarningSink sink;
    {
        std::lock_guard lock(m_mutex);
        sink = m_warn;
    }
    if (message && sink) {
        sink(*message);
    }
}

void DefaultsStore::warnLocked(const QString& message) {
    m_warnings.append(message);
    if (m_warn) {
        m_warn(message);
    }
}

void DefaultsStore::keepAsideLocked(bool move, const QString& reason) {
    m_lostValues = true;
    const bool wholeFile = move; // the settings start again from the defaults
    // A link (dotfiles) stays in place: its target is what is damaged, and its copy goes beside it. The
    // target itself is copied, never moved: the next save replaces its content through the link.
    const QString file = AtomicFileWriter::resolveLinks(m_path);
    if (FileLook::at(m_path).link) {
        move = false;
    }
    const QFileInfo info(file);
    const auto stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    auto target = file + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = file + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    // A move is a rename in one folder: it never opens the file (a FIFO would wait for a writer).
    const bool kept =
        move ? ::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) == 0
             : QFile::copy(file, target);
    if (!kept) {
        // Without a copy the file must not be overwritten either.
        m_readOnly = true;
        warnLocked(QStringLiteral("settings file %1 (%2) could not be kept aside; running on defaults "
                                  "without writing")
                       .arg(m_path, reason));
        return;
    }
    if (wholeFile) {
        m_movedAsideTo = target;
    }
    // The copy holds the user's settings: private whatever mode the damaged file had. A FIFO or a socket
    // holds none and keeps its mode.
    if (const auto kept = FileLook::at(target); kept.kind == FileLook::Kind::regular && !kept.link) {
        ::chmod(QFile::encodeName(target).constData(), S_IRUSR | S_IWUSR);
    }
    warnLocked(QStringLiteral("settings file %1 (%2) kept as %3").arg(m_path, reason, target));
    // Time stamps sort by name; an old copy without one sorts first.
    auto copies = info.absoluteDir().entryList({info.fileName() + QStringLiteral(".unreadable*")},
                                               QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    while (copies.size() > kKeptUnreadableCopies) {
        QFile::remove(info.absoluteDir().filePath(copies.takeFirst()));
    }
}

std::optional<QString> DefaultsStore::keepCopyAside(const QString& reason) {
    WarningSink sink;
    QString message;
    {
        std::lock_guard lock(m_mutex);
        if (m_path.isEmpty() || !QFileInfo::exists(m_path)) {
            return std::nullopt;
        }
        // The sink is never called with the lock held.
        sink = std::exchange(m_warn, {});
        keepAsideLocked(false, reason);
        m_warn = sink;
        message = m_warnings.last();
    }
    if (sink) {
        sink(message);
    }
    return message;
}

void DefaultsStore::loadLocked() {
    const auto read = readSettingsFile(m_path);
    if (read.missing) {
        return;
    }
    if (!read.linked.isEmpty()) {
        m_readOnly = true;
        m_lostValues = true;
        warnLocked(
            QStringLiteral("settings file %1 is %2; left as it is, running on defaults without writing")
                .arg(m_path, read.linked));
        return;
    }
    if (!read.strange.isEmpty()) {
        keepAsideLocked(true, read.strange);
        return;
    }
    if (read.error != 0) {
        // Permissions or the disk may recover; the file may be fine. Never move or overwrite it.
        m_readOnly = true;
        m_lostValues = true;
        warnLocked(QStringLiteral("settings file %1 cannot be read (%2); running on defaults without writing")
                       .arg(m_path, QString::fromLocal8Bit(std::strerror(read.error))));
        return;
    }
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(read.bytes, &error);
    if (!document.isObject()) {
        keepAsideLocked(true, error.error != QJsonParseError::NoError ? error.errorString()
                                                                      : QStringLiteral("not a JSON object"));
        return;
    }
    const auto object = document.object();
    const auto raw = RawMembers(read.bytes).scan();
    QStringList undecodable;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (auto value = decode(it.value())) {
            m_values.emplace(it.key(), std::move(*value));
        } else {
            const auto found = raw.find(it.key());
            m_undecodable.emplace(
                it.key(),
                found != raw.end()
                    ? found->second
                    : QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact).chopped(1).mid(1));
            undecodable.append(it.key());
        }
    }
    if (!undecodable.isEmpty()) {
        keepAsideLocked(false,
                        QStringLiteral("undecodable values: ") + undecodable.join(QStringLiteral(", ")));
    }
}

std::optional<QString> DefaultsStore::saveLocked() {
    if (m_path.isEmpty()) {
        return std::nullopt;
    }
    if (m_readOnly) {
        m_lastWriteError = QStringLiteral("the settings file could not be read; not overwriting it");
        return std::nullopt; // told when it was loaded
    }
    // One member per line, keys in order; what was not understood goes back byte for byte.
    std::map<QString, QByteArray> members = m_undecodable;
    for (const auto& [key, value] : m_values) {
        members.insert_or_assign(key, QJsonDocument(encode(value)).toJson(QJsonDocument::Compact));
    }
    QByteArray text = "{";
    for (const auto& [key, bytes] : members) {
        text += (text.size() > 1 ? ",\n    " : "\n    ") + jsonKey(key) + ": " + bytes;
    }
    text += members.empty() ? "}\n" : "\n}\n";
    const auto failed = [this](const QString& error) -> std::optional<QString> {
        const bool repeated = error == m_lastWriteError;
        m_lastWriteError = error;
        if (repeated) {
            return std::nullopt;
        }
        return QStringLiteral("settings file %1 could not be saved: %2").arg(m_path, error);
    };
    const auto dir = QFileInfo(m_path).absolutePath();
    if (auto made = paths::ensurePrivateDir(dir); !made.ok()) {
        return failed(made.error());
    }
    if (auto written = m_writer.write(m_path, text); !written.ok()) {
        return failed(written.error());
    }
    m_lastWriteError.clear();
    return std::nullopt;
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
    std::optional<QString> failure;
    {
        std::lock_guard lock(m_mutex);
        // Each save is a synced write; a launch sets many values to what they already are. A value the
        // file may not hold yet (a save failed, or the key was not understood) is still written.
        const auto held = m_values.find(key);
        if (held != m_values.end() && held->second == value && !m_undecodable.contains(key) &&
            m_lastWriteError.isEmpty()) {
            return;
        }
        m_values.insert_or_assign(key, std::move(value));
        m_undecodable.erase(key);
        failure = saveLocked();
    }
    warn(failure);
}

void DefaultsStore::remove(const QString& key) {
    std::optional<QString> failure;
    {
        std::lock_guard lock(m_mutex);
        if (m_values.erase(key) + m_undecodable.erase(key) > 0) {
            failure = saveLocked();
        }
    }
    warn(failure);
}

Result<Ok, QString> DefaultsStore::commit(const std::vector<std::pair<QString, Value>>& values) {
    std::optional<QString> failure;
    QString error;
    {
        std::lock_guard lock(m_mutex);
        const auto valuesBefore = m_values;
        const auto undecodableBefore = m_undecodable;
        for (const auto& [key, value] : values) {
            m_values.insert_or_assign(key, value);
            m_undecodable.erase(key);
        }
        failure = saveLocked();
        error = m_lastWriteError;
        if (!error.isEmpty()) {
            m_values = valuesBefore;
            m_undecodable = undecodableBefore;
        }
    }
    warn(failure);
    if (!error.isEmpty()) {
        return fail(QStringLiteral("settings file %1 could not be saved: %2").arg(m_path, error));
    }
    return Ok{};
}

QString DefaultsStore::lastWriteError() const {
    std::lock_guard lock(m_mutex);
    return m_lastWriteError;
}

bool DefaultsStore::lostValues() const {
    std::lock_guard lock(m_mutex);
    return m_lostValues;
}

QString DefaultsStore::movedAsideTo() const {
    std::lock_guard lock(m_mutex);
    return m_movedAsideTo;
}

bool DefaultsStore::writesWithheld() const {
    std::lock_guard lock(m_mutex);
    return m_readOnly;
}

QStringList DefaultsStore::warnings() const {
    std::lock_guard lock(m_mutex);
    return m_warnings;
}

} // namespace quill
