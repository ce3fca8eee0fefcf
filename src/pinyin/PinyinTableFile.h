#pragma once

#include "pinyin/PinyinTable.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>

namespace quill {

/// The decoder's tables in one file that is mapped and used in place, made by the build from the source
/// tables: a start reads no text and parses nothing. The file names the format it is written in and
/// the source tables it was made from; a file of another format, or from other sources, is not used.
class PinyinTableFile {
public:
    /// Written into every file; a reader takes only files of its own version.
    static constexpr quint32 kFormatVersion = 1;

    struct Tables {
        PinyinTable chars;
        PinyinTable words;
        int longestWordSyllables = 0; ///< syllables of the longest word key
    };

    /// Identifies the source table files, in the order given, by their sizes: reading them would cost
    /// more than the whole load. A missing or unreadable file counts as such, unlike an empty one. An
    /// edit that keeps every size goes unnoticed; the build makes the file again whenever a source
    /// table changes.
    [[nodiscard]] static quint64 sourceFingerprint(std::span<const std::optional<QString>> sourcePaths);

    /// The file's bytes for tables made from sources of `sourceFingerprint`.
    [[nodiscard]] static QByteArray encode(const Tables& tables, quint64 sourceFingerprint);
    /// The tables in `bytes` (8-byte aligned, kept alive by `storage`), used in place; none when the
    /// bytes are of another format or byte order, were made from other sources, or are inconsistent.
    [[nodiscard]] static std::optional<Tables>
    decode(std::shared_ptr<const void> storage, std::span<const std::byte> bytes, quint64 sourceFingerprint);
    /// `decode` of the file at `path`, mapped for as long as the tables live.
    [[nodiscard]] static std::optional<Tables> load(const QString& path, quint64 sourceFingerprint);
};

} // namespace quill
