#pragma once

#include "core/files/UniqueFd.h"

#include <QLocalServer>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace quill {

/// One running copy per user session: the first start holds a lock on a file and listens on a local
/// socket beside it; a later start finds the lock taken, asks the running copy to show itself and ends.
/// Both live in the user's private runtime folder, and a request is taken only from the same user. The
/// lock goes with the process that holds it, however that process ends.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,   ///< this process is the session's instance
        secondary, ///< another one runs; it was asked to show itself
    };

    static constexpr auto kShowRequest = "show-preferences\n";

    /// `directory` holds the lock and the socket; it is created private when missing.
    explicit SingleInstance(QString directory, QString name = QStringLiteral("quillorane"));
    ~SingleInstance() override;

    [[nodiscard]] Role claim();

    /// $XDG_RUNTIME_DIR, else the application's state folder.
    [[nodiscard]] static QString defaultDirectory();
    [[nodiscard]] QString socketPath() const;
    /// What sat at the lock's or the socket's path and was left as it is, for the log once it exists.
    [[nodiscard]] const QStringList& problems() const { return m_problems; }

    /// Called on the main thread when another start asks this instance to show itself.
    std::function<void()> onShowRequested;

private:
    void writeOwner();
    void listen();
    void accept();
    [[nodiscard]] bool sendShowRequest() const;

    QString m_directory;
    QString m_name;
    UniqueFd m_lock; ///< the locked file
    QStringList m_problems;
    QLocalServer m_server;
};

} // namespace quill
