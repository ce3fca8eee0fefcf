#pragma once

#include "DesktopTarget.h"

#include <memory>

namespace quill::testing {

/// LibreOffice Writer (its GTK 3 front end) with a new text document, on a private profile, as a user
/// starts it. Its text is read the way a screen reader reads it: the paragraphs of the document that
/// Writer publishes through AT-SPI, through libatspi (not through the application's own backend).
/// Stopped on destruction. Slow to start: a test starts one and opens pages of it (`WriterPage`).
class WriterDocument {
public:
    /// Writer with a new document, or with `file` open.
    explicit WriterDocument(const QString& file = {});
    ~WriterDocument();
    WriterDocument(const WriterDocument&) = delete;
    WriterDocument& operator=(const WriterDocument&) = delete;

    [[nodiscard]] static bool installed();
    [[nodiscard]] bool started() const { return m_process.state() == QProcess::Running; }
    /// The process that owns the document's window (LibreOffice may start itself again on a new
    /// profile); 0 before the window shows.
    [[nodiscard]] qint64 pid() const;
    [[nodiscard]] QString windowID() const;
    /// {"editor": the document's paragraphs joined by "\n", "selected": the text selected in the focused
    /// paragraph, "focus": "editor" while a paragraph of it has the keyboard focus in the active window};
    /// empty while the document cannot be read.
    [[nodiscard]] QJsonObject dump() const;
    /// Empties the document through its own keys (select all, delete); true once it reads empty.
    [[nodiscard]] bool clear() const;

    /// Writes a document of `paragraphs` paragraphs, "Line <n> ends here." each, to `path` (a flat ODF
    /// text, which Writer opens without asking anything).
    [[nodiscard]] static bool writeLongDocument(const QString& path, int paragraphs);
    /// The text of the focused paragraph, whichever of Writer's windows holds it (only the active one's
    /// paragraph is focused); empty while none is focused or it cannot be read.
    [[nodiscard]] QString activeLine() const;

private:
    struct Reader;
    QTemporaryDir m_dir;
    QProcess m_process;
    std::unique_ptr<Reader> m_reader;
};

/// The shared document, emptied when the page is opened: what the road tests type into.
class WriterPage final : public FieldWindow {
public:
    explicit WriterPage(std::shared_ptr<WriterDocument> document);

    [[nodiscard]] bool started() const override { return m_document->started(); }
    [[nodiscard]] qint64 pid() const override { return m_document->pid(); }
    [[nodiscard]] QJsonObject dump() const override { return m_document->dump(); }
    [[nodiscard]] QString windowID() const override { return m_document->windowID(); }
    /// Whether the document read empty once the page was opened.
    [[nodiscard]] bool empty() const { return m_empty; }

private:
    std::shared_ptr<WriterDocument> m_document;
    bool m_empty = false;
};

} // namespace quill::testing
