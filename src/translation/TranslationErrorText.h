/*
 * Holds the fixed wording of failures in one place, so that code in different files refers to a
 * text by constant instead of repeating the literal. The constants are inline, which gives the
 * whole program one object for each.
 */
#pragma once

#include <QString>

/// The failure texts the translation client itself produces. Texts of custom-endpoint errors and of a
/// preset's configuration issue pass through unchanged and are not listed here.
namespace quill::TranslationErrorText {

inline const QString kChooseCustomPreset = QStringLiteral("请选择自定义配置");
// Shared by cancelled custom calls, cancelled sessions and aborted network replies, so the user
// reads the same text for all three.
inline const QString kCancelled = QStringLiteral("已取消");
// Replaces a successful custom-route result whose sanitized text exceeds the length limit.
inline const QString kTranslationTooLong = QStringLiteral("译文过长，已保留原文");
inline const QString kNoInvocation = QStringLiteral("无法读取翻译配置");
// Chosen for status 0; kNetworkLost is the text for a session that is offline or a connection that
// dropped.
inline const QString kNoNetwork = QStringLiteral("无网络连接");
// The E codes tell apart failures that share the same wording, so each code must stay unique in
// this list.
inline const QString kOfficialRequestUnbuildable = QStringLiteral("翻译失败 (E10)");
inline const QString kDeadlinePassed = QStringLiteral("翻译超时，请重试或选择响应更快的模型");
inline const QString kCustomRequestUnbuildable = QStringLiteral("无法构造翻译请求，请检查配置");
inline const QString kCreditsExhausted = QStringLiteral("翻译额度已用完");
inline const QString kBadRequest = QStringLiteral("翻译失败 (E11)");
inline const QString kInvalidAPIKey = QStringLiteral("API Key 无效，请在设置中更新");
inline const QString kTooManyRequests = QStringLiteral("请求太快，请稍等片刻");
inline const QString kServerError = QStringLiteral("翻译失败 (E30)");
// E31 marks an HTTP status without its own text, while E32 below marks a network error without
// one.
inline const QString kOtherStatus = QStringLiteral("翻译失败 (E31)");
inline const QString kIncompatibleReply = QStringLiteral("返回格式与所选协议不兼容");
inline const QString kHTMLReply = QStringLiteral("API 配置异常，请检查 Base URL");
inline const QString kNoUsableText = QStringLiteral("翻译失败 (E20)");
inline const QString kConnectionTimedOut = QStringLiteral("连接超时，请重试");
inline const QString kNetworkLost = QStringLiteral("网络已断开");
inline const QString kCannotReachBaseURL = QStringLiteral("无法连接服务器，请检查 Base URL");
inline const QString kCannotReachServer = QStringLiteral("无法连接服务器，请检查网络");
inline const QString kOfficialSessionExpired = QStringLiteral("官方会话已失效，请重试");
inline const QString kOfficialRateLimited = QStringLiteral("请求过于频繁，请稍后重试");
inline const QString kOfficialRedirected = QStringLiteral("官方服务地址发生跳转，请稍后重试");
inline const QString kOfficialUnavailable = QStringLiteral("官方服务暂不可用，请稍后重试");
inline const QString kOtherFailure = QStringLiteral("翻译失败 (E32)");

} // namespace quill::TranslationErrorText
