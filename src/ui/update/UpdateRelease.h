#pragma once

#include <QString>
#include <QUrl>

namespace quill {

/// A release the update feed announces: its display version and the page to get it from.
struct UpdateRelease {
    QString version;
    QUrl releasePage;

    friend bool operator==(const UpdateRelease&, const UpdateRelease&) = default;
};

} // namespace quill
