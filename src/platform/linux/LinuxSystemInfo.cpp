/*
 * Fetches raw facts through the two functions in Sources and turns the bytes into values with
 * static parsers that open no file themselves. A fact that is missing or malformed comes back as
 * nothing, as zero or as version 0.0.0, never as an error. The object holds no state beyond the
 * two functions.
 */
#include "platform/linux/LinuxSystemInfo.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <array>
#include <unistd.h>

namespace quill::linux_platform {

namespace {

std::optional<QByteArray> readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // /proc and /sys files report no size: read until the end.
    return file.readAll();
}

quint64 sysconfMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf answers -1 for a value it cannot give, and the cast would turn that into a huge
    // number. Both factors are widened before multiplying, so 4,000,000 pages of 4096 bytes give
    // 16,384,000,000 even where long has 32 bits.
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<quint64>(pages) * static_cast<quint64>(pageSize);
}

bool isLowerHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
}

} // namespace

LinuxSystemInfo::LinuxSystemInfo()
    : LinuxSystemInfo(Sources{&readWholeFile, &sysconfMemory}) {}

// Both functions must be set: they are called unchecked, and an empty std::function throws.
LinuxSystemInfo::LinuxSystemInfo(Sources sources)
    : m_sources(std::move(sources)) {}

std::optional<QString> LinuxSystemInfo::machineId() const {
    const auto bytes = m_sources.readFile(QStringLiteral("/etc/machine-id"));
    const auto text = bytes ? cleanText(*bytes) : std::nullopt;
    // An unset file holds "uninitialized" or nothing; only a real identifier counts.
    if (!text || text->size() != 32 || !std::all_of(text->begin(), text->end(), isLowerHex)) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> LinuxSystemInfo::modelName() const {
    const auto bytes = m_sources.readFile(QStringLiteral("/sys/class/dmi/id/product_name"));
    return bytes ? cleanText(*bytes) : std::nullopt;
}

std::optional<QString> LinuxSystemInfo::cpuModel() const {
    const auto bytes = m_sources.readFile(QStringLiteral("/proc/cpuinfo"));
    return bytes ? cpuModelName(*bytes) : std::nullopt;
}

quint64 LinuxSystemInfo::physicalMemoryBytes() const {
    return m_sources.physicalMemoryBytes();
}

SystemInfo::OSVersion LinuxSystemInfo::osVersion() const {
    // The first readable file decides: if it has no VERSION_ID the result is 0.0.0 and the second
    // is not tried.
    for (const QString& path : {QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")}) {
        if (const auto bytes = m_sources.readFile(path)) {
            return parseVersion(osReleaseValue(*bytes, QStringLiteral("VERSION_ID")).value_or(QString()));
        }
    }
    return {};
}

std::optional<QString> LinuxSystemInfo::cleanText(const QByteArray& bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArray head = zero < 0 ? bytes : bytes.left(zero);
    QString text = QString::fromUtf8(head).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

SystemInfo::OSVersion LinuxSystemInfo::parseVersion(const QString& versionID) {
    std::array<int, 3> parts{0, 0, 0};
    const QStringList pieces = versionID.trimmed().split(u'.');
    for (qsizetype i = 0; i < std::min<qsizetype>(pieces.size(), 3); ++i) {
        qsizetype digits = 0;
        while (digits < pieces[i].size() && pieces[i][digits] >= u'0' && pieces[i][digits] <= u'9') {
            ++digits;
        }
        bool ok = false;
        // An empty piece or a number too large for int fails here too, and its part stays 0.
        const int value = pieces[i].left(digits).toInt(&ok);
        if (!ok) {
            break; // "rolling", "12a.3": keep what came before
        }
        parts[static_cast<std::size_t>(i)] = value;
        // Digits followed by something else count, but end the version: "12.5b.7" gives 12.5.0.
        if (digits < pieces[i].size()) {
            break;
        }
    }
    return {parts[0], parts[1], parts[2]};
}

std::optional<QString> LinuxSystemInfo::osReleaseValue(const QByteArray& osRelease, const QString& key) {
    // The equals sign belongs to the prefix so that a key VERSION does not match a line
    // VERSION_ID=.
    const QString prefix = key + u'=';
    for (const QString& line : QString::fromUtf8(osRelease).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(prefix)) {
            continue;
        }
        QString value = trimmed.mid(prefix.size());
        // The size check keeps a lone quote from being taken for both ends of a pair. The first
        // matching line wins, and a bare `KEY=` yields an empty string, not nothing.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
        }
        return value;
    }
    return std::nullopt;
}

std::optional<QString> LinuxSystemInfo::cpuModelName(const QByteArray& cpuinfo) {
    for (const QByteArray& line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The name is padded with tabs before the colon, hence the trim. A line whose value is
        // empty is passed over, and the next processor's line is tried.
        if (colon < 0 || line.left(colon).trimmed() != "model name") {
            continue;
        }
        if (auto value = cleanText(line.mid(colon + 1))) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace quill::linux_platform
