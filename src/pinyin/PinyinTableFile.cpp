/*
 * Writes a pair of lookup tables as one binary file and brings them back without copying the
 * arrays. encode lays out a header followed by each table's pool, keys and entries at
 * 8-byte-aligned offsets. load maps such a file and passes the bytes to decode, which checks the
 * header and then the bounds of every key and entry before it builds views over them. The tables
 * share ownership of the mapping. sourceFingerprint gives the value that the writer stores and the
 * reader must match.
 */
#include "pinyin/PinyinTableFile.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace quill {

namespace {

constexpr std::array<char, 8> kMagic{'Q', 'P', 'Y', 'T', 'A', 'B', 'L', 'E'};
/// Reads back differently on a machine of the other byte order.
constexpr quint32 kByteOrder = 0x01020304;
constexpr quint64 kAlignment = 8;

/// Where one table's arrays lie in the file: offsets in bytes from its start.
struct Section {
    quint64 poolOffset = 0;
    quint64 poolUnits = 0;
    quint64 keysOffset = 0;
    quint64 keyCount = 0;
    quint64 entriesOffset = 0;
    quint64 entryCount = 0;
};

// Sits at offset 0, before the arrays. A change to its layout, or to that of Key or Entry, needs a
// new kFormatVersion, since the bytes are read back with no conversion.
struct Header {
    std::array<char, 8> magic{};
    quint32 version = 0;
    quint32 byteOrder = 0;
    quint64 sourceFingerprint = 0;
    quint64 fileSize = 0;
    quint32 longestWordSyllables = 0;
    quint32 reserved = 0;
    Section chars;
    Section words;
};

// Written and read as raw bytes: no padding anywhere, so the file depends on its contents only.
static_assert(std::is_trivially_copyable_v<Header> && sizeof(Header) == 40 + 2 * sizeof(Section));
static_assert(std::is_trivially_copyable_v<PinyinTable::Key> && sizeof(PinyinTable::Key) == 16);
static_assert(std::is_trivially_copyable_v<PinyinTable::Entry> && sizeof(PinyinTable::Entry) == 16);
static_assert(alignof(PinyinTable::Entry) <= kAlignment && alignof(PinyinTable::Key) <= kAlignment);

// Folds one value into the running hash. The order of calls counts, which is why the source paths
// must come in the same order when writing and when loading.
quint64 mix(quint64 h, quint64 value) {
    h = (h ^ value) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 31);
}

void pad(QByteArray& out) {
    while (quint64(out.size()) % kAlignment != 0)
        out.append('\0');
}

// Appends the three arrays and returns where they went. Padding comes before each offset is taken:
// if out holds 141 bytes, three zeros follow and the array starts at 144. An empty array still
// gets a valid offset, with count 0.
Section appendTable(QByteArray& out, const PinyinTable& table) {
    Section section;
    const QStringView pool = table.pool();
    const auto append = [&out](quint64& offset, const void* data, size_t size) {
        pad(out);
        offset = quint64(out.size());
        out.append(static_cast<const char*>(data), qsizetype(size));
    };
    append(section.poolOffset, pool.utf16(), size_t(pool.size()) * sizeof(char16_t));
    section.poolUnits = quint64(pool.size());
    append(section.keysOffset, table.keys().data(), table.keys().size_bytes());
    section.keyCount = table.keys().size();
    append(section.entriesOffset, table.allEntries().data(), table.allEntries().size_bytes());
    section.entryCount = table.allEntries().size();
    pad(out);
    return section;
}

/// Whether `count` items of `size` bytes fit in the file from `offset` on, at their alignment.
bool fits(std::span<const std::byte> bytes, quint64 offset, quint64 count, quint64 size, quint64 alignment) {
    // Dividing the room left, instead of multiplying count by size, keeps a huge count from
    // wrapping around. The offset test must come before the subtraction, which could wrap as well.
    // With 160 bytes, offset 136 and size 16, one item fits: 24 / 16 = 1.
    return offset % alignment == 0 && offset <= bytes.size() && count <= (bytes.size() - offset) / size;
}

/// The table of `section`, once every offset in it is known to stay inside its arrays.
std::optional<PinyinTable> tableIn(const std::shared_ptr<const void>& storage,
                                   std::span<const std::byte> bytes, const Section& section) {
    using Key = PinyinTable::Key;
    using Entry = PinyinTable::Entry;
    if (!fits(bytes, section.poolOffset, section.poolUnits, sizeof(char16_t), alignof(char16_t)) ||
        !fits(bytes, section.keysOffset, section.keyCount, sizeof(Key), alignof(Key)) ||
        !fits(bytes, section.entriesOffset, section.entryCount, sizeof(Entry), alignof(Entry)))
        return std::nullopt;
    const QStringView pool(reinterpret_cast<const char16_t*>(bytes.data() + section.poolOffset),
                           qsizetype(section.poolUnits));
    const std::span<const Key> keys(reinterpret_cast<const Key*>(bytes.data() + section.keysOffset),
                                    size_t(section.keyCount));
    const std::span<const Entry> entries(reinterpret_cast<const Entry*>(bytes.data() + section.entriesOffset),
                                         size_t(section.entryCount));
    // The sums are taken in 64 bits: in 32 bits, offset 0xFFFFFFFF plus length 2 would wrap to 1
    // and pass.
    for (const Key& key : keys) {
        if (quint64(key.offset) + key.length > section.poolUnits ||
            quint64(key.firstEntry) + key.entryCount > section.entryCount)
            return std::nullopt;
    }
    for (const Entry& entry : entries) {
        if (quint64(entry.offset) + entry.length > section.poolUnits)
            return std::nullopt;
    }
    return PinyinTable::overArrays(storage, pool, keys, entries);
}

} // namespace

quint64 PinyinTableFile::sourceFingerprint(std::span<const std::optional<QString>> sourcePaths) {
    constexpr quint64 kMissing = ~quint64(0);
    quint64 h = mix(0, sourcePaths.size());
    for (const auto& path : sourcePaths) {
        struct stat status {};
        const bool present = path && ::stat(QFile::encodeName(*path).constData(), &status) == 0 &&
                             S_ISREG(status.st_mode) &&
                             ::access(QFile::encodeName(*path).constData(), R_OK) == 0;
        // An empty file adds 0 and a missing one all ones, so the two stay distinct.
        h = mix(h, present ? quint64(status.st_size) : kMissing);
    }
    return h;
}

QByteArray PinyinTableFile::encode(const Tables& tables, quint64 sourceFingerprint) {
    Header header;
    header.magic = kMagic;
    header.version = kFormatVersion;
    header.byteOrder = kByteOrder;
    header.sourceFingerprint = sourceFingerprint;
    // The field is unsigned, so a negative count is stored as 0.
    header.longestWordSyllables = quint32(std::max(tables.longestWordSyllables, 0));
    // Room for the header, which is filled in last because the section offsets and the file size
    // are known only once both tables are appended.
    QByteArray out(sizeof(Header), '\0');
    header.chars = appendTable(out, tables.chars);
    header.words = appendTable(out, tables.words);
    header.fileSize = quint64(out.size());
    std::memcpy(out.data(), &header, sizeof(Header));
    return out;
}

std::optional<PinyinTableFile::Tables> PinyinTableFile::decode(std::shared_ptr<const void> storage,
                                                               std::span<const std::byte> bytes,
                                                               quint64 sourceFingerprint) {
    // Offsets are checked relative to the start of the bytes, so the arrays are aligned in memory
    // only if that start is aligned too.
    if (bytes.size() < sizeof(Header) || reinterpret_cast<quintptr>(bytes.data()) % kAlignment != 0)
        return std::nullopt;
    Header header;
    std::memcpy(&header, bytes.data(), sizeof(Header));
    // The stored size differs from the real one when the file was cut short or has grown.
    if (header.magic != kMagic || header.byteOrder != kByteOrder || header.version != kFormatVersion ||
        header.sourceFingerprint != sourceFingerprint || header.fileSize != bytes.size())
        return std::nullopt;
    auto chars = tableIn(storage, bytes, header.chars);
    auto words = tableIn(storage, bytes, header.words);
    if (!chars || !words)
        return std::nullopt;
    return Tables{std::move(*chars), std::move(*words), int(header.longestWordSyllables)};
}

std::optional<PinyinTableFile::Tables> PinyinTableFile::load(const QString& path, quint64 sourceFingerprint) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    void* mapped = MAP_FAILED;
    size_t size = 0;
    // mmap rejects a length of 0, so an empty file is left at MAP_FAILED and ends like any other
    // failure.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        size = size_t(status.st_size);
        // The mapping outlives the descriptor, which can therefore be closed before the bytes are
        // read.
        mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    // The tables point into the mapping; it goes when the last of them does.
    const std::shared_ptr<const void> mapping(
        mapped, [size](const void* address) { ::munmap(const_cast<void*>(address), size); });
    // If decode rejects the bytes, no table holds the mapping and it is unmapped on return.
    return decode(mapping, std::span<const std::byte>(static_cast<const std::byte*>(mapped), size),
                  sourceFingerprint);
}

} // namespace quill
