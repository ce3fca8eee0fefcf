#pragma once

#include <QByteArray>
#include <QString>

/// Complete, successful reply bodies of the three model dialects, with token usage.
namespace quill::stub {

[[nodiscard]] QByteArray openAIChatBody(const QString& text,
                                        const QString& finishReason = QStringLiteral("stop"));
[[nodiscard]] QByteArray anthropicMessageBody(const QString& text,
                                              const QString& stopReason = QStringLiteral("end_turn"));
[[nodiscard]] QByteArray geminiGenerateBody(const QString& text,
                                            const QString& finishReason = QStringLiteral("STOP"));

} // namespace quill::stub
