/*
 * Gathers the separate translation operations behind one object and forwards each request with its
 * invocation and stop token. One routing choice serves both command and realtime translation, and
 * the realtime part is built on the same command object. The connection test reuses that command
 * path too.
 */
#include "translation/TranslationOperations.h"

#include "translation/TranslationClient.h"

namespace quill {

namespace {

// An empty routing counts as not given and is replaced by one built on the detector.
PinyinRouting routingOrDefault(PinyinRouting routing, const PinyinDetector& detector) {
    return routing ? std::move(routing) : detectorRouting(detector);
}

} // namespace

// `routing` is needed twice, so it is copied and must not be moved at the first use. m_command has
// to stay declared before m_realtime, which receives it during construction.
TranslationOperations::TranslationOperations(TranslationClient& client, PinyinRouting routing)
    : m_command(client, routingOrDefault(routing, client.detector()))
    , m_realtime(client, m_command, routingOrDefault(routing, client.detector()))
    , m_compose(client) {}

QCoro::Task<TranslationResult>
TranslationOperations::performCommandTranslation(CommandTranslation::Request request,
                                                 const TranslationInvocation* current, std::stop_token stop) {
    // Hands back the operation's own task instead of awaiting it, so no extra coroutine frame is
    // added.
    return m_command.performCommandTranslation(std::move(request), current, std::move(stop));
}

QCoro::Task<TranslationResult>
TranslationOperations::translateRealtime(RealtimeWordTranslation::Request request,
                                         const TranslationInvocation* current, std::stop_token stop) {
    return m_realtime.translateRealtime(std::move(request), current, std::move(stop));
}

QCoro::Task<TranslationResult> TranslationOperations::composeFinalize(ComposeFinalisation::Request request,
                                                                      const TranslationInvocation* current,
                                                                      std::stop_token stop) {
    return m_compose.composeFinalize(std::move(request), current, std::move(stop));
}

CustomConnectionTester::CommandTranslation TranslationOperations::connectionTestTranslation() {
    // Captures `this`, so the returned function uses m_command at the time of the call.
    return [this](const TranslationInvocation& invocation, QString text, QString interactionID) {
        CommandTranslation::Request request;
        request.text = std::move(text);
        request.interactionID = std::move(interactionID);
        // Passing the tester's invocation lets the probe share its connection, deadline and
        // cancellation, which is why no separate stop token is given. The invocation is passed by
        // address and must outlive the task.
        return m_command.performCommandTranslation(std::move(request), &invocation);
    };
}

} // namespace quill
