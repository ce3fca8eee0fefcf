#include "flows/SentenceCommandEnds.h"

#include <algorithm>

namespace quill {

const SentenceCommandEnds::EndLine SentenceCommandEnds::kCompleted{
    QStringLiteral("[sentence-command] completed")};
const SentenceCommandEnds::EndLine SentenceCommandEnds::kAborted{
    QStringLiteral("[sentence-command] aborted")};
const SentenceCommandEnds::EndLine SentenceCommandEnds::kFailed{QStringLiteral("[sentence-command] failed")};
const SentenceCommandEnds::EndLine SentenceCommandEnds::kAbstained{
    QStringLiteral("[sentence-command] abstained")};
const SentenceCommandEnds::EndLine SentenceCommandEnds::kUnchanged{
    QStringLiteral("[sentence-command] unchanged")};
const SentenceCommandEnds::EndLine SentenceCommandEnds::kSkipped{
    QStringLiteral("[sentence-command] skipped")};

const std::array<SentenceCommandEnds::EndLine, 6>& SentenceCommandEnds::all() {
    static const std::array lines{kCompleted, kAborted, kFailed, kAbstained, kUnchanged, kSkipped};
    return lines;
}

SentenceCommandEnds::Command& SentenceCommandEnds::command(const SentenceCommandToken& token) {
    const auto found = std::find_if(m_commands.begin(), m_commands.end(),
                                    [&token](const Command& command) { return command.token == token; });
    if (found != m_commands.end()) {
        return *found;
    }
    if (m_commands.size() == kRemembered) {
        m_commands.pop_front();
    }
    return m_commands.emplace_back(Command{token, std::nullopt, false});
}

void SentenceCommandEnds::started(const SentenceCommandToken& token) {
    std::erase_if(m_commands, [&token](const Command& command) { return command.token == token; });
}

void SentenceCommandEnds::aborted(const SentenceCommandToken& token, LogContext context, bool running) {
    Command& aborted = command(token);
    if (aborted.ended || aborted.abort) {
        return; // the first reason stands
    }
    aborted.abort = std::move(context);
    if (!running) {
        aborted.ended = true;
        m_logger.write(LogLevel::Info, kAborted.text(), *aborted.abort);
    }
}

bool SentenceCommandEnds::settle(const SentenceCommandToken& token, const EndLine& line, LogContext context,
                                 LogLevel level) {
    Command& settled = command(token);
    if (settled.ended) {
        return false;
    }
    settled.ended = true;
    if (settled.abort) {
        context.insert(QStringLiteral("reason"), settled.abort->value(QStringLiteral("reason")));
    }
    m_logger.write(level, line.text(), context);
    return true;
}

bool SentenceCommandEnds::runEnded(const SentenceCommandToken& token, const QString& otherwise) {
    Command& ended = command(token);
    if (ended.ended) {
        return false;
    }
    ended.ended = true;
    if (ended.abort) {
        m_logger.write(LogLevel::Info, kAborted.text(), *ended.abort);
        return false;
    }
    m_logger.write(LogLevel::Info, kSkipped.text(), {{QStringLiteral("reason"), otherwise}});
    return true;
}

} // namespace quill
