#pragma once

#include "DesktopTarget.h"

namespace quill::testing {

/// Chromium showing a local page as web pages hold their fields: a heading, a button, a <textarea>, a
/// <div contenteditable> (where web mail, chat and document editors take text) and an <input>. One of
/// the three is the editor and has the focus; the page's accessibility is forced on unless asked not to. The
/// page reports the editor's text and focus in its title, which is the window's name (the text
/// percent-encoded, so the name stays ASCII and keeps its spaces).
class ChromiumField final : public ProgramWindow {
public:
    enum class Kind { textarea, contenteditable, input };
    /// How Chromium is started: with its accessibility forced on, or as most users start it (without).
    enum class Accessibility { forced, asUsersStartIt };

    explicit ChromiumField(const QString& title = QStringLiteral("Chromium Field"),
                           Kind kind = Kind::textarea, Accessibility accessibility = Accessibility::forced);
    /// A page of the test's own (`buttonPage`), its title reporting as `title`.
    ChromiumField(const QString& title, const QByteArray& content,
                  Accessibility accessibility = Accessibility::forced);
    ~ChromiumField() override;

    [[nodiscard]] static bool installed();
    /// {"editor","focus","line"} from the window's name (with "lineX","lineY","editorEndX","editorEndY",
    /// screen points to click, once the mouse went over the page); empty until the page has loaded. A
    /// contenteditable's text is what it shows (its blocks one a line), a no-break space the browser put for
    /// a typed one read as a space.
    [[nodiscard]] QJsonObject dump() const override;

    /// The page with `kind` as its editor, its title reporting as `title`.
    [[nodiscard]] static QByteArray page(const QString& title, Kind kind);
    /// A page whose focus is a button above `paragraphs` paragraphs, with a textarea below the button;
    /// its dump adds "keys", the keys the page took (but F2, which takes the paragraphs away; Tab moves
    /// from the button to the textarea).
    [[nodiscard]] static QByteArray buttonPage(const QString& title, int paragraphs);
    /// A page whose focus is a button above a textarea, a link and `items` list items holding a link each
    /// (`links`) or paragraphs; its dump adds "keys", the keys the page took (but the test's own: F2 takes
    /// the items away, Insert focuses the button, Pause the link, Scroll_Lock the page itself ("body")).
    [[nodiscard]] static QByteArray busyPage(const QString& title, int items, bool links);
    /// A table of `rows` rows with an <input> in each, the input of row `focusedRow` focused and the editor.
    [[nodiscard]] static QByteArray tablePage(const QString& title, int rows, int focusedRow);
    /// A page whose focus is a canvas (`tabindex=0`) above a textarea; its dump adds "keys", every key the
    /// page took (Tab moves from the canvas to the textarea).
    [[nodiscard]] static QByteArray canvasPage(const QString& title);
    /// {"editor","focus"} from a browser window's name showing the page titled `title`; empty when the
    /// name is not the page's.
    [[nodiscard]] static QJsonObject fromWindowName(const QString& name, const QString& title);

private:
    QString m_title;
};

} // namespace quill::testing
