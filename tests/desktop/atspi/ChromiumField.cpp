#include "ChromiumField.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace quill::testing {

namespace {

// The title is "<title>|<focus>|<text, percent-encoded>"; it follows every input and focus change.
constexpr char kPage[] = R"(<!doctype html><meta charset=utf-8><title>TITLE</title>
<textarea id=field autofocus rows=10 cols=80></textarea>
<script>
const field = document.getElementById('field');
const mirror = () => {
  const focus = document.hasFocus() && document.activeElement === field ? 'editor' : 'none';
  document.title = 'TITLE|' + focus + '|' + encodeURIComponent(field.value);
};
for (const name of ['input', 'focus', 'blur']) field.addEventListener(name, mirror);
window.addEventListener('focus', mirror);
window.addEventListener('blur', mirror);
mirror();
</script>
)";

} // namespace

ChromiumField::ChromiumField(const QString& title)
    : m_title(title) {
    const QString page = m_dir.filePath(QStringLiteral("field.html"));
    QFile file(page);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(
            QString::fromLatin1(kPage).replace(QStringLiteral("TITLE"), title.toHtmlEscaped()).toUtf8());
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
    const QString name =
        id.isEmpty() ? QString() : xdotool({QStringLiteral("getwindowname"), id}).value_or(QString());
    const QStringList parts = name.split(u'|');
    if (parts.size() != 3 || parts[0] != m_title) {
        return {};
    }
    return {{QStringLiteral("focus"), parts[1]},
            {QStringLiteral("editor"), QUrl::fromPercentEncoding(parts[2].toLatin1())}};
}

} // namespace quill::testing
