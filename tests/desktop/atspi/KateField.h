#pragma once

#include "DesktopTarget.h"

#include <memory>
#include <optional>

typedef struct _AtspiAccessible AtspiAccessible;

namespace quill::testing {

/// Kate (KDE's editor, Qt 5) with an empty document opened in it, on private settings, as a user starts
/// it: accessibility comes from the desktop's switch alone. Besides its editor Kate marks its lists'
/// current cells and its status bar's buttons focused. The document's text is read as a screen reader
/// reads it, through libatspi: the editable text view named after the document.
class KateField final : public ProgramWindow {
public:
    /// With `document` as the document's text (empty: an empty document).
    explicit KateField(const QByteArray& document = {});
    ~KateField() override;

    [[nodiscard]] static bool installed();
    /// {"editor": the document's text, "selected": its selected text, "focus": "editor" while the view has
    /// the keyboard focus in the active window}; empty while the view cannot be read.
    [[nodiscard]] QJsonObject dump() const override;
    /// Empties the document through its own keys (select all, delete); true once it reads empty.
    [[nodiscard]] bool clear() const;
    /// How many characters the document holds (Kate counts them through its whole text); none while the
    /// view cannot be read.
    [[nodiscard]] std::optional<int> characterCount() const;
    /// The document's characters from `start` up to `end` (an end past the text stops at it), without
    /// the rest of a long text.
    [[nodiscard]] QString textBetween(int start, int end) const;

private:
    /// The document's text view, looked for again when it went away; null while there is none.
    [[nodiscard]] AtspiAccessible* view() const;

    struct Reader;
    std::unique_ptr<Reader> m_reader;
};

} // namespace quill::testing
