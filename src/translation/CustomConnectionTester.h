#pragma once

#include "providers/LLMConnectionSnapshot.h"
#include "translation/TranslationInvocation.h"
#include "translation/TranslationResult.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <stop_token>

namespace quill {

class TranslationClient;

/// Tests a custom preset, saved or not, with one real command translation of a fixed probe sentence
/// sent to the snapshot's endpoint instead of the active preset's. The test never reports a status
/// itself: the editor that asked decides what to record. Main thread.
class CustomConnectionTester {
public:
    /// Runs the command translation of `text` inside `invocation` with proofreading, shuangpin and the
    /// Chinese translation off, no reference context and no phrase hints.
    using CommandTranslation = std::function<QCoro::Task<TranslationResult>(
        const TranslationInvocation& invocation, QString text, QString interactionID)>;

    static inline const QString kProbeText = QStringLiteral("我在学习英语。");

    /// `client` must outlive the tester.
    CustomConnectionTester(TranslationClient& client, CommandTranslation commandTranslation);

    /// A snapshot whose route is not custom fails with "请选择自定义配置" and sends nothing; otherwise the
    /// probe's result as the command translation gives it, with the custom-route rules of the invocation
    /// (cancelled → "已取消", over-long text → "译文过长，已保留原文").
    [[nodiscard]] QCoro::Task<TranslationResult> test(LLMConnectionSnapshot snapshot,
                                                      std::stop_token stop = {});

private:
    TranslationClient& m_client;
    CommandTranslation m_commandTranslation;
};

} // namespace quill
