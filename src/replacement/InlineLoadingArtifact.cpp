#include "replacement/InlineLoadingArtifact.h"

#include "core/text/Text.h"

namespace quill {

InlineLoadingArtifact InlineLoadingArtifact::fromText(const QString& text) {
    return InlineLoadingArtifact{text::graphemes(text)};
}

InlineLoadingArtifact InlineLoadingArtifact::dots() {
    return fromText(QStringLiteral(".."));
}

} // namespace quill
