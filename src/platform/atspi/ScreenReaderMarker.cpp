#include "platform/atspi/ScreenReaderMarker.h"

#include "core/defaults/AtomicFileWriter.h"
#include "core/files/FileGate.h"
#include "core/files/FileLook.h"
#include "core/paths/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace quill::atspi {

ScreenReaderMarker::ScreenReaderMarker(QString path)
    : m_path(std::move(path)) {}

bool ScreenReaderMarker::ours() const {
    const auto look = FileLook::at(m_path);
    QString refusal;
    if (auto refused = FileGate::refusalOf(look, FileGate::Links::refuse)) {
        refusal = refused->reason;
    } else if (look.size > kLargest) {
        refusal = QStringLiteral("%1 bytes, more than a marker").arg(look.size);
    }
    if (!refusal.isEmpty() && refusal != m_told) {
        m_told = refusal;
        qWarning("screen-reader marker %s is %s; left as it is", qPrintable(m_path), qPrintable(refusal));
    }
    return refusal.isEmpty();
}

std::optional<bool> ScreenReaderMarker::read() const {
    if (!ours()) {
        return std::nullopt;
    }
    const auto content = FileGate::read(m_path, kLargest, FileGate::Links::refuse);
    if (!content.ok() || !content.value()) {
        return std::nullopt;
    }
    const QByteArray value = content.value()->trimmed();
    if (value == "1") {
        return true;
    }
    if (value == "0") {
        return false;
    }
    return std::nullopt;
}

bool ScreenReaderMarker::write(bool value) const {
    if (!paths::ensurePrivateDir(QFileInfo(m_path).absolutePath()).ok() || !ours()) {
        return false;
    }
    // The path is no link (see `ours`): the writer replaces the file itself.
    return AtomicFileWriter().write(m_path, value ? QByteArrayLiteral("1\n") : QByteArrayLiteral("0\n")).ok();
}

void ScreenReaderMarker::remove() const {
    if (ours()) {
        (void)::unlink(QFile::encodeName(m_path).constData());
    }
}

} // namespace quill::atspi
