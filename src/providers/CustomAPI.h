#pragma once

#include "core/Result.h"
#include "pinyin/Message.h"
#include "providers/CustomAPIError.h"
#include "providers/LLMConnectionSnapshot.h"
#include "settings/LLMProvider.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

/// The rules of the custom route: base URL and model checks, the endpoint URL, the request body,
/// strict reply reading, HTTP failures and the redaction of server texts. Pure functions.
namespace quill::CustomAPI {

/// Replies larger than this are refused.
inline constexpr qsizetype kMaxReplyBytes = 1'048'576;

/// The base URL trimmed, checked (HTTPS, or plain HTTP to the local host only; no credentials, query,
/// fragment or endpoint path) and without trailing slashes.
[[nodiscard]] Result<QString, CustomAPIError> normalizedBase(const QString& baseURL);
/// The endpoint of the dialect under the checked base URL.
[[nodiscard]] Result<QUrl, CustomAPIError> requestURL(const QString& baseURL, const QString& model,
                                                      LLMProvider provider);

/// The first-attempt body of the dialect: compact JSON with sorted keys. Fails only when a text cannot
/// be serialised (a lone surrogate).
[[nodiscard]] Result<QByteArray, QString> encodeRequest(const QString& model, const QList<Message>& messages,
                                                        LLMProvider provider, int maxTokens);

/// The final text of a complete 2xx reply; a truncated, refused, tool-calling or empty reply fails.
[[nodiscard]] Result<QString, CustomAPIError> extractText(const QByteArray& body, LLMProvider provider);

/// The error for a non-2xx reply: a message by status and details with the server's redacted code and
/// message. `sensitiveText` are the texts sent, hidden like the API key.
[[nodiscard]] CustomAPIError httpError(int status, const QByteArray& body,
                                       const LLMConnectionSnapshot& connection,
                                       const QStringList& sensitiveText);

/// A server text fit to show: secrets, bearer tokens and key forms hidden (and numbers, when the text
/// is about tokens, quota or balance), control characters other than line feeds removed, at most
/// 500 characters.
[[nodiscard]] QString sanitizedSummary(const QString& text, const QStringList& secrets);

} // namespace quill::CustomAPI
