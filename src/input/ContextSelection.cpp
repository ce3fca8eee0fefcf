/*
 * Turns the chosen blocks into one JSON array string for the prompt, keeping their order.
 */
#include "input/ContextSelection.h"

#include "core/json/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>

namespace quill {

std::optional<QString> ContextSelection::promptReference() const {
    // An empty selection yields no value rather than "[]", so callers can tell that there is no
    // context.
    if (blocks.isEmpty()) {
        return std::nullopt;
    }
    QJsonArray array;
    for (const auto& block : blocks) {
        array.append(QJsonObject{{QStringLiteral("source"), rawValue(block.source)},
                                 {QStringLiteral("text"), block.text}});
    }
    const auto written = json::writeJson(array, {.escapeSlash = true});
    if (!written.ok()) {
        return std::nullopt;
    }
    return QString::fromUtf8(written.value());
}

} // namespace quill
