#include "translation/CommandTranslationFinalisation.h"

#include "pinyin/AsciiTokenAnalysis.h"
#include "pinyin/ExistingCaseRestoration.h"
#include "translation/TranslationClient.h"

namespace quill {

namespace {

using Verdict = CommandTranslationFinalisation::Verdict;
using LogLine = CommandTranslationFinalisation::LogLine;

Verdict rejected(TranslationOutcome outcome, std::optional<LogLine> logLine = std::nullopt) {
    return Verdict{std::move(outcome), true, std::move(logLine)};
}

LogLine literalsMissing(const QString& message, qsizetype markers) {
    return LogLine{LogLevel::Warn, message, LogContext{{QStringLiteral("protected_literals"), int(markers)}}};
}

} // namespace

std::optional<QString>
CommandTranslationFinalisation::restoringLiterals(QString text,
                                                  const QMap<QString, QString>& literalsByMarker) {
    for (auto it = literalsByMarker.cbegin(); it != literalsByMarker.cend(); ++it) {
        if (text.count(it.key()) != 1) {
            return std::nullopt;
        }
        text.replace(it.key(), it.value());
    }
    return text;
}

CommandTranslationFinalisation::Verdict CommandTranslationFinalisation::judge(const TranslationOutput& output,
                                                                              const Source& source) {
    const qsizetype markers = source.literalsByMarker.size();
    const auto abstain = TranslationOutcome::abstain(TranslationAbstainReason::unreliableOutput);

    const std::optional<QString> restored = restoringLiterals(output.text, source.literalsByMarker);
    if (!restored) {
        return rejected(
            abstain,
            literalsMissing(QStringLiteral("command translation protected literal missing"), markers));
    }
    const QString text = CommandTranslationCore::restoringUnambiguousExistingCase(source.text, *restored);

    if (!source.proofreadAfterTranslation && !output.interpretedChinese &&
        !CommandTranslationCore::containsHan(source.text) && text != source.text) {
        return rejected(
            source.includeChineseTranslation ? abstain : TranslationOutcome::unchanged(),
            LogLine{LogLevel::Info, QStringLiteral("command translation ignored English edit"),
                    LogContext{{QStringLiteral("reason"), QStringLiteral("proofreading_disabled")}}});
    }

    TranslationOutput accepted = output;
    accepted.text = text;
    if (source.includeChineseTranslation) {
        const std::optional<QString> chinese =
            output.chineseTranslation ? restoringLiterals(*output.chineseTranslation, source.literalsByMarker)
                                      : std::nullopt;
        if (!chinese) {
            return rejected(
                abstain, literalsMissing(
                             QStringLiteral("command translation Chinese feedback protected literal missing"),
                             markers));
        }
        accepted.chineseTranslation = chinese;
        return Verdict{TranslationOutcome::ok(std::move(accepted)), false, std::nullopt};
    }

    if (text == source.text) {
        if (source.proofreadAfterTranslation) {
            return rejected(
                abstain, LogLine{LogLevel::Info, QStringLiteral("command translation abstained"),
                                 LogContext{{QStringLiteral("reason"), QStringLiteral("ok_without_edit")}}});
        }
        return rejected(TranslationOutcome::unchanged());
    }
    accepted.chineseTranslation.reset();
    return Verdict{TranslationOutcome::ok(std::move(accepted)), false, std::nullopt};
}

QCoro::Task<TranslationResult>
CommandTranslationFinalisation::finalise(TranslationClient& client, TranslationResult result, Source source) {
    if (!result.ok() || !result.value().isOk()) {
        co_return result;
    }
    const TranslationOutput output = *result.value().output();
    Verdict verdict = judge(output, source);
    if (verdict.logLine) {
        client.logger().write(verdict.logLine->level, verdict.logLine->message, verdict.logLine->context);
    }
    if (verdict.cancelDelivery) {
        auto cancelling = client.cancelDelivery(output);
        co_await cancelling;
    }
    co_return std::move(verdict.outcome);
}

} // namespace quill
