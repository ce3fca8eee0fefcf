#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quill {

/// Finds the application's resource files (pinyin tables, fonts, images, strings) wherever the
/// executable runs from: the installed data folder, a `resources` folder beside the executable, and in
/// development builds the `resources` folder of each of the four folders above the executable's.
class AppResources {
public:
    /// Name of the resource folder beside the executable and in development parents.
    static constexpr auto kFolderName = "resources";

    /// Candidate folders in lookup order. `installedDir` may be empty (not installed).
    AppResources(QString installedDir, QString executableDir, bool walkParents);

    /// The process-wide lookup (installed prefix, the running executable, parents in development builds).
    [[nodiscard]] static const AppResources& shared();

    [[nodiscard]] const QStringList& resourceDirectories() const { return m_directories; }
    /// The first candidate folder that exists: the resource folder proper.
    [[nodiscard]] std::optional<QString> resourceBundle() const { return m_bundle; }
    /// Path of `name` + "." + `ext` (e.g. "pinyin/pinyin_chars" and "txt"), or none.
    [[nodiscard]] std::optional<QString> url(const QString& name, const QString& ext) const;

private:
    QStringList m_directories;
    std::optional<QString> m_bundle;
};

} // namespace quill
