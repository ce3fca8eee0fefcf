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

    /// Candidate folders in lookup order. `installedDir` may be empty (not installed), and so may
    /// `executableDir` (nothing beside an executable is searched).
    AppResources(QString installedDir, QString executableDir, bool walkParents);

    /// The process-wide lookup (installed prefix, the running executable, parents in development builds).
    [[nodiscard]] static const AppResources& shared();
    /// Makes `directory` the only folder of the process-wide lookup, in every build type. Test
    /// executables call it from their main, before anything reads a resource; returns false once
    /// the lookup is already in use.
    static bool pinSharedDirectory(QString directory);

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
