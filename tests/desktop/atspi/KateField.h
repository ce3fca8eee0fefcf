#pragma once

#include "DesktopTarget.h"

#include <memory>

namespace quill::testing {

/// Kate (KDE's editor, Qt 5) with an empty document opened in it, on private settings, as a user starts
/// it: accessibility comes from the desktop's switch alone. Besides its editor Kate marks its lists'
/// current cells and its status bar's buttons focused. The document's text is read as a screen reader
/// reads it, through libatspi: the editable text view named after the document.
class KateField final : public ProgramWindow {
public:
    KateField();
    ~KateField() override;

    [[nodiscard]] static bool installed();
    /// {"editor": the document's text, "selected": its selected text, "focus": "editor" while the view has
    /// the keyboard focus in the active window}; empty while the view cannot be read.
    [[nodiscard]] QJsonObject dump() const override;
    /// Empties the document through its own keys (select all, delete); true once it reads empty.
    [[nodiscard]] bool clear() const;

private:
    struct Reader;
    std::unique_ptr<Reader> m_reader;
};

} // namespace quill::testing
