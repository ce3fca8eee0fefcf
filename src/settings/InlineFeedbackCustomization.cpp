#include "settings/InlineFeedbackCustomization.h"

namespace quill {

QString InlineFeedbackCustomization::sanitize(const QString& text) {
    return text;
}

} // namespace quill
