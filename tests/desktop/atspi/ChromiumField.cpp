#include "ChromiumField.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace quill::testing {

namespace {

// The title is "<title>|<focus>|<text, percent-encoded>|<the other field's text, percent-encoded>|<screen
// points to click: the other field's middle, then the editor's end, once the mouse went over the page>"; it
// follows every input and focus change ("line" while the other field has the focus). An
// emptied contenteditable holds a line break, as one a user emptied with Ctrl+A and BackSpace does.
constexpr char kPage[] = R"(<!doctype html><meta charset=utf-8><title>TITLE</title>
<h3>Page</h3><button id=send>Send</button>
<textarea id=textarea rows=6 cols=80></textarea>
<div id=contenteditable contenteditable style="border:1px solid;min-height:6em;width:40em"><br></div>
<input id=input size=80>
<script>
const field = document.getElementById('KIND');
// The page's other field, for a user who clicks away from the editor: the input, or the textarea when the
// input is the editor.
const other = document.getElementById('KIND' === 'input' ? 'textarea' : 'input');
const text = () => field.isContentEditable ? field.innerText.replace(/\u00a0/g, ' ') : field.value;
// Where the page sits on the screen, known from the first mouse move over it.
let offset = null;
const point = (x, y) => Math.round(offset[0] + x) + ',' + Math.round(offset[1] + y);
// Screen points to click: the middle of the other field, and the editor's lower right (after its text).
const points = () => {
  if (!offset) return '';
  const o = other.getBoundingClientRect();
  const e = field.getBoundingClientRect();
  return point((o.left + o.right) / 2, (o.top + o.bottom) / 2) + ',' + point(e.right - 40, e.bottom - 15);
};
const mirror = () => {
  const active = document.hasFocus() ? document.activeElement : null;
  const focus = active === field ? 'editor' : active === other ? 'line' : 'none';
  document.title = 'TITLE|' + focus + '|' + encodeURIComponent(text()) + '|' +
      encodeURIComponent(other.value) + '|' + points();
};
for (const name of ['input', 'focus', 'blur']) {
  field.addEventListener(name, mirror);
  other.addEventListener(name, mirror);
}
window.addEventListener('focus', mirror);
window.addEventListener('blur', mirror);
window.addEventListener('mousemove', (event) => {
  if (offset) return;
  offset = [event.screenX - event.clientX, event.screenY - event.clientY];
  mirror();
});
field.focus();
mirror();
</script>
)";

// A button above `PARAGRAPHS` paragraphs, focused, and a textarea between: the title is
// "<title>|<focus>|<textarea's text>|||<keydowns>" (no other field, no points to click), the keys the
// page took counted (but F2, the test's own, which takes the paragraphs away).
constexpr char kButtonPage[] = R"(<!doctype html><meta charset=utf-8><title>TITLE</title>
<button id=send>Send</button>
<textarea id=textarea rows=4 cols=60></textarea>
<div id=long></div>
<script>
const button = document.getElementById('send');
const field = document.getElementById('textarea');
const long = document.getElementById('long');
for (let i = 0; i < PARAGRAPHS; ++i) {
  const p = document.createElement('p');
  p.textContent = 'Paragraph ' + i + ' of a long page, with a few words to read.';
  long.appendChild(p);
}
let keys = 0;
const mirror = () => {
  const active = document.hasFocus() ? document.activeElement : null;
  const focus = active === button ? 'button' : active === field ? 'editor' : 'none';
  document.title = 'TITLE|' + focus + '|' + encodeURIComponent(field.value) + '|||' + keys;
};
document.addEventListener('keydown', event => {
  if (event.key === 'F2') {
    long.remove();
  } else {
    keys += 1;
  }
  mirror();
}, true);
for (const name of ['input', 'focus', 'blur']) {
  field.addEventListener(name, mirror);
  button.addEventListener(name, mirror);
}
window.addEventListener('focus', mirror);
window.addEventListener('blur', mirror);
button.focus();
mirror();
</script>
)";

// A busy page: a button, a textarea and a link above `ITEMS` items (list items holding a link each, or
// paragraphs); the title is "<title>|<focus>|<textarea's text>|||<keydowns>", the focus one of "button",
// "link", "body" (nothing focused: the page itself, as after a click on its background) or "editor".
// The test's own keys, which no browser binds, are not counted: F2 takes the items away, Insert focuses
// the button, Pause the link and ScrollLock the page itself (Tab goes on from the button to the textarea).
constexpr char kBusyPage[] = R"(<!doctype html><meta charset=utf-8><title>TITLE</title>
<button id=send>Send</button>
<textarea id=textarea rows=4 cols=60></textarea>
<a id=link href="#top">Top of the page</a>
<div id=long></div>
<script>
const button = document.getElementById('send');
const field = document.getElementById('textarea');
const link = document.getElementById('link');
const long = document.getElementById('long');
if (LINKS) {
  const list = document.createElement('ul');
  for (let i = 0; i < ITEMS; ++i) {
    const item = document.createElement('li');
    const a = document.createElement('a');
    a.href = '#item' + i;
    a.textContent = 'Item ' + i + ' of a long list';
    item.appendChild(a);
    list.appendChild(item);
  }
  long.appendChild(list);
} else {
  for (let i = 0; i < ITEMS; ++i) {
    const p = document.createElement('p');
    p.textContent = 'Paragraph ' + i + ' of a long page, with a few words to read.';
    long.appendChild(p);
  }
}
let keys = 0;
const mirror = () => {
  const active = document.hasFocus() ? document.activeElement : null;
  const focus = active === button ? 'button' : active === field ? 'editor' : active === link ? 'link'
      : active === document.body ? 'body' : 'none';
  document.title = 'TITLE|' + focus + '|' + encodeURIComponent(field.value) + '|||' + keys;
};
const own = {F2: () => long.remove(), Insert: () => button.focus(), Pause: () => link.focus(),
             ScrollLock: () => document.activeElement.blur()};
document.addEventListener('keydown', event => {
  if (own[event.key]) {
    event.preventDefault();
    own[event.key]();
  } else {
    keys += 1;
  }
  mirror();
}, true);
for (const element of [field, button, link]) {
  for (const name of ['input', 'focus', 'blur']) {
    element.addEventListener(name, () => setTimeout(mirror));
  }
}
window.addEventListener('focus', mirror);
window.addEventListener('blur', mirror);
button.focus();
mirror();
</script>
)";

constexpr char kTablePage[] = R"(<!doctype html><meta charset=utf-8><title>TITLE</title>
<table id=table></table>
<script>
const table = document.getElementById('table');
let field = null;
for (let i = 0; i < ROWS; ++i) {
  const row = table.insertRow();
  row.insertCell().textContent = 'Row ' + i + ' of a long table';
  const input = document.createElement('input');
  input.size = 60;
  row.insertCell().appendChild(input);
  if (i === FOCUSED) {
    field = input;
  }
}
const mirror = () => {
  const focus = document.hasFocus() && document.activeElement === field ? 'editor' : 'none';
  document.title = 'TITLE|' + focus + '|' + encodeURIComponent(field.value);
};
for (const name of ['input', 'focus', 'blur']) {
  field.addEventListener(name, () => setTimeout(mirror));
}
window.addEventListener('focus', mirror);
window.addEventListener('blur', mirror);
field.focus();
mirror();
</script>
)";

// A canvas the page draws on, focusable and focused, above a textarea: the title is
// "<title>|<focus>|<textarea's text>|||<keydowns>", the focus "canvas", "editor" or "none" (Tab moves from
// the canvas to the textarea), every key the page took counted, as a drawing page would take it.
constexpr char kCanvasPage[] = R"(<!doctype html><meta charset=utf-8><title>TITLE</title>
<canvas id=canvas tabindex=0 width=320 height=120 style="border:1px solid"></canvas>
<textarea id=textarea rows=4 cols=60></textarea>
<script>
const canvas = document.getElementById('canvas');
const field = document.getElementById('textarea');
canvas.getContext('2d').fillText('Drawing', 10, 20);
let keys = 0;
const mirror = () => {
  const active = document.hasFocus() ? document.activeElement : null;
  const focus = active === canvas ? 'canvas' : active === field ? 'editor' : 'none';
  document.title = 'TITLE|' + focus + '|' + encodeURIComponent(field.value) + '|||' + keys;
};
document.addEventListener('keydown', () => {
  keys += 1;
  mirror();
}, true);
for (const element of [field, canvas]) {
  for (const name of ['input', 'focus', 'blur']) {
    element.addEventListener(name, mirror);
  }
}
window.addEventListener('focus', mirror);
window.addEventListener('blur', mirror);
canvas.focus();
mirror();
</script>
)";

QString kindName(ChromiumField::Kind kind) {
    switch (kind) {
    case ChromiumField::Kind::textarea:
        return QStringLiteral("textarea");
    case ChromiumField::Kind::contenteditable:
        return QStringLiteral("contenteditable");
    case ChromiumField::Kind::input:
        return QStringLiteral("input");
    }
    return {};
}

} // namespace

ChromiumField::ChromiumField(const QString& title, Kind kind, Accessibility accessibility)
    : ChromiumField(title, page(title, kind), accessibility) {}

ChromiumField::ChromiumField(const QString& title, const QByteArray& content, Accessibility accessibility)
    : m_title(title) {
    const QString page = m_dir.filePath(QStringLiteral("field.html"));
    QFile file(page);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
        file.close();
    }
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("chromium.log")));
    QStringList arguments{QStringLiteral("--no-sandbox"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--no-default-browser-check"),
                          QStringLiteral("--password-store=basic"),
                          QStringLiteral("--disable-dev-shm-usage"),
                          QStringLiteral("--user-data-dir=") + m_dir.filePath(QStringLiteral("profile")),
                          QStringLiteral("--app=") + QUrl::fromLocalFile(page).toString()};
    if (accessibility == Accessibility::forced) {
        arguments.prepend(QStringLiteral("--force-renderer-accessibility"));
    }
    m_process.start(QStringLiteral("chromium"), arguments);
    (void)m_process.waitForStarted(5000);
}

ChromiumField::~ChromiumField() = default;

bool ChromiumField::installed() {
    return !QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty();
}

QJsonObject ChromiumField::dump() const {
    const QString id = windowID();
    return fromWindowName(id.isEmpty() ? QString()
                                       : xdotool({QStringLiteral("getwindowname"), id}).value_or(QString()),
                          m_title);
}

QByteArray ChromiumField::page(const QString& title, Kind kind) {
    return QString::fromLatin1(kPage)
        .replace(QStringLiteral("TITLE"), title.toHtmlEscaped())
        .replace(QStringLiteral("KIND"), kindName(kind))
        .toUtf8();
}

QByteArray ChromiumField::buttonPage(const QString& title, int paragraphs) {
    return QString::fromLatin1(kButtonPage)
        .replace(QStringLiteral("TITLE"), title.toHtmlEscaped())
        .replace(QStringLiteral("PARAGRAPHS"), QString::number(paragraphs))
        .toUtf8();
}

QByteArray ChromiumField::busyPage(const QString& title, int items, bool links) {
    return QString::fromLatin1(kBusyPage)
        .replace(QStringLiteral("TITLE"), title.toHtmlEscaped())
        .replace(QStringLiteral("ITEMS"), QString::number(items))
        .replace(QStringLiteral("LINKS"), links ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

QByteArray ChromiumField::tablePage(const QString& title, int rows, int focusedRow) {
    return QString::fromLatin1(kTablePage)
        .replace(QStringLiteral("TITLE"), title.toHtmlEscaped())
        .replace(QStringLiteral("ROWS"), QString::number(rows))
        .replace(QStringLiteral("FOCUSED"), QString::number(focusedRow))
        .toUtf8();
}

QByteArray ChromiumField::canvasPage(const QString& title) {
    return QString::fromLatin1(kCanvasPage).replace(QStringLiteral("TITLE"), title.toHtmlEscaped()).toUtf8();
}

QJsonObject ChromiumField::fromWindowName(const QString& name, const QString& title) {
    const QStringList parts = name.split(u'|');
    if (parts.size() < 3 || parts[0] != title) {
        return {};
    }
    // A browser may add its own name after the page's title: the parts, percent-encoded, have no space.
    const auto part = [&parts](qsizetype i) {
        return i < parts.size() ? QUrl::fromPercentEncoding(parts[i].section(u' ', 0, 0).toLatin1())
                                : QString();
    };
    QJsonObject fields{{QStringLiteral("focus"), parts[1]},
                       {QStringLiteral("editor"), part(2)},
                       {QStringLiteral("line"), part(3)}};
    if (const QStringList points = part(4).split(u','); points.size() == 4) {
        fields.insert(QStringLiteral("lineX"), points[0].toInt());
        fields.insert(QStringLiteral("lineY"), points[1].toInt());
        fields.insert(QStringLiteral("editorEndX"), points[2].toInt());
        fields.insert(QStringLiteral("editorEndY"), points[3].toInt());
    }
    if (parts.size() > 5) {
        fields.insert(QStringLiteral("keys"), part(5).toInt());
    }
    return fields;
}

} // namespace quill::testing
