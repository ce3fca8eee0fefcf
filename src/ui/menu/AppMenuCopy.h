#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace quill {

/// The main menu's titles: each looked up by key in the "AppMenu" strings table (a JSON object of
/// keys to titles among the resources), with the English default when the table or the key is missing.
class AppMenuCopy {
public:
    /// Reads the table at `tablePath`; none or an unreadable file gives the defaults.
    explicit AppMenuCopy(const std::optional<QString>& tablePath);

    /// The process-wide titles, from the resources, read once.
    [[nodiscard]] static const AppMenuCopy& shared();

    [[nodiscard]] QString about() const { return title("about", "About Quillorane"); }
    [[nodiscard]] QString showQuillorane() const { return title("show_quillorane", "Show Quillorane"); }
    [[nodiscard]] QString quit() const { return title("quit", "Quit Quillorane"); }
    [[nodiscard]] QString edit() const { return title("edit", "Edit"); }
    [[nodiscard]] QString cut() const { return title("cut", "Cut"); }
    [[nodiscard]] QString copy() const { return title("copy", "Copy"); }
    [[nodiscard]] QString paste() const { return title("paste", "Paste"); }
    [[nodiscard]] QString selectAll() const { return title("select_all", "Select All"); }
    [[nodiscard]] QString window() const { return title("window", "Window"); }
    [[nodiscard]] QString minimize() const { return title("minimize", "Minimize"); }
    [[nodiscard]] QString zoom() const { return title("zoom", "Zoom"); }

private:
    [[nodiscard]] QString title(const char* key, const char* fallback) const;

    QHash<QString, QString> m_table;
};

} // namespace quill
