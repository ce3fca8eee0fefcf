#include "ChromiumField.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace quill::testing {

namespace {

// The title is "<title>|<focus>|<text, percent-encoded>"; it follows every input and focus change. An
// emptied contenteditable holds a line break, as one a user emptied with Ctrl+A and BackSpace does.
constexpr char kPage[] = R"(<!doctype html><meta charset=utf-8><title>TITLE</title>
<h3>Page</h3><button id=send>Send</button>
<textarea id=textarea rows=6 cols=80></textarea>
<div id=contenteditable contenteditable style="border:1px solid;min-height:6em;width:40em"><br></div>
<input id=input size=80>
<script>
const field = document.getElementById('KIND');
const text = () => field.isContentEditable ? field.innerText.replace(/\u00a0/g, ' ') : field.value;
const mirror = () => {
  const focus = document.hasFocus() && document.activeElement === field ? 'editor' : 'none';
  document.title = 'TITLE|' + focus + '|' + encodeURIComponent(text());
};
for (const name of ['input', 'focus', 'blur']) field.addEventListener(name, mirror);
window.addEventListener('focus', mirror);
window.addEventListener('blur', mirror);
field.focus();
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

ChromiumField::ChromiumField(const QString& title, Kind kind)
    : m_title(title) {
    const QString page = m_dir.filePath(QStringLiteral("field.html"));
    QFile file(page);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(ChromiumField::page(title, kind));
        file.close();
    }
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("chromium.log")));
    m_process.start(QStringLiteral("chromium"),
                    {QStringLiteral("--force-renderer-accessibility"), QStringLiteral("--no-sandbox"),
                     QStringLiteral("--no-first-run"), QStringLiteral("--disable-gpu"),
                     QStringLiteral("--no-default-browser-check"), QStringLiteral("--password-store=basic"),
                     QStringLiteral("--disable-dev-shm-usage"),
                     QStringLiteral("--user-data-dir=") + m_dir.filePath(QStringLiteral("profile")),
                     QStringLiteral("--app=") + QUrl::fromLocalFile(page).toString()});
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

QJsonObject ChromiumField::fromWindowName(const QString& name, const QString& title) {
    const QStringList parts = name.split(u'|');
    if (parts.size() != 3 || parts[0] != title) {
        return {};
    }
    // A browser may add its own name after the page's title: the text, percent-encoded, has no space.
    return {{QStringLiteral("focus"), parts[1]},
            {QStringLiteral("editor"), QUrl::fromPercentEncoding(parts[2].section(u' ', 0, 0).toLatin1())}};
}

} // namespace quill::testing
