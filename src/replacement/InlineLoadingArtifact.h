#pragma once

#include <QString>
#include <QStringList>

namespace quill {

/// A mark typed into the field character by character (user-perceived characters, in typing order).
struct InlineLoadingArtifact {
    QStringList characters;

    /// The mark for `text`; callers pass a non-empty text.
    [[nodiscard]] static InlineLoadingArtifact fromText(const QString& text);
    /// "..".
    [[nodiscard]] static InlineLoadingArtifact dots();

    [[nodiscard]] QString text() const { return characters.join(QString()); }

    friend bool operator==(const InlineLoadingArtifact&, const InlineLoadingArtifact&) = default;
};

} // namespace quill
