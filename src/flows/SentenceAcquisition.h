#pragma once

#include "flows/SentenceCommandServices.h"
#include "input/SentenceCommandToken.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stop_token>

namespace quill {

class MonitoredSentencePreparation;
class SentenceCommandOwner;
class SentenceProcessor;
class TriggerSpaceSettlement;

/// Finds the sentence a gesture means: the compose capture's text, the focused field once the gesture's
/// spaces have landed in it, or the text the event tap saw typed; refuses sensitive fields and says when
/// there is no sentence. Hands at most one request to processing. Main thread.
class SentenceAcquisition {
public:
    SentenceAcquisition(const SentenceCommandServices& services, TriggerSpaceSettlement& settlement,
                        MonitoredSentencePreparation& preparation, SentenceProcessor& processor,
                        SentenceCommandOwner& owner);

    [[nodiscard]] QCoro::Task<void> handleRecognizedSentence(std::optional<QString> monitoredText,
                                                             SentenceCommandToken token,
                                                             std::stop_token stop);

private:
    void showNoSentence();
    void logAvailable(const QString& source, const QString& sentence);

    SentenceCommandServices m_services;
    TriggerSpaceSettlement& m_settlement;
    MonitoredSentencePreparation& m_preparation;
    SentenceProcessor& m_processor;
    SentenceCommandOwner& m_owner;
};

} // namespace quill
