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

/// The model text of the sentence command's reply to the road's pinyin ("wo xiang chi pingguo"): `english`,
/// with the Chinese read from the pinyin and its translation.
[[nodiscard]] QString appleSentenceReply(const QString& english);

} // namespace quill::stub
