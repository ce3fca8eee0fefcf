#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

/// One of the tests' fields (Qt or GTK) in its own process on the X server, writing its fields to a file
/// after every change (in memory where /dev/shm is writable: a disk would slow the field down).
class FieldProcess {
public:
    explicit FieldProcess(const QString& program)
        : m_dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                    ? QStringLiteral("/dev/shm/quill-bench-field-XXXXXX")
                    : QDir::tempPath() + QStringLiteral("/quill-bench-field-XXXXXX")) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.start(program, {QStringLiteral("--dump"), path()});
    }
    ~FieldProcess() {
        m_process.terminate();
        m_process.waitForFinished(2000);
    }
    FieldProcess(const FieldProcess&) = delete;
    FieldProcess& operator=(const FieldProcess&) = delete;

    [[nodiscard]] bool editorFocused() const {
        return fields().value(QStringLiteral("focus")).toString() == QLatin1String("editor");
    }
    [[nodiscard]] QString editor() const { return fields().value(QStringLiteral("editor")).toString(); }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }

private:
    [[nodiscard]] QString path() const { return m_dir.filePath(QStringLiteral("fields.json")); }
    [[nodiscard]] QJsonObject fields() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    QTemporaryDir m_dir;
    QProcess m_process;
};
