#pragma once

#include "diagnostics/Logger.h"
#include "flows/SentenceCommandRequest.h"

#include <QString>
#include <array>
#include <deque>
#include <optional>
#include <utility>

namespace quill {

/// The one end of each sentence command: the terminal log line ("[sentence-command] completed",
/// "aborted", "failed", "abstained", "unchanged" or "skipped"), written exactly once per command. An abort
/// while the command's run still goes on only names the reason: the run settles what the field holds
/// and ends the command, or, when it settles nothing, its end writes the abort. A run that reached no end
/// of its own is ended when it returns. Main thread.
class SentenceCommandEnds {
public:
    explicit SentenceCommandEnds(Logger& logger)
        : m_logger(logger) {}

    /// One of the lines that end a command: only this class makes them, so an end written with any other
    /// text does not build.
    class EndLine {
    public:
        [[nodiscard]] const QString& text() const { return m_text; }
        friend bool operator==(const EndLine&, const EndLine&) = default;

    private:
        friend class SentenceCommandEnds;
        explicit EndLine(QString text)
            : m_text(std::move(text)) {}
        QString m_text;
    };

    static const EndLine kCompleted;
    static const EndLine kAborted;
    static const EndLine kFailed;
    static const EndLine kAbstained;
    static const EndLine kUnchanged;
    static const EndLine kSkipped;
    /// Every end line, for those that count ends.
    [[nodiscard]] static const std::array<EndLine, 6>& all();

    /// A command starts with `token`: it has not ended yet, whatever an earlier one of an equal token did.
    void started(const SentenceCommandToken& token);
    /// The command of `token` was aborted for `context` (its "reason" among it). `running`: its run goes
    /// on and settles; otherwise the abort is its end now.
    void aborted(const SentenceCommandToken& token, LogContext context, bool running);
    /// Ends the command of `token` with `message`; false, and nothing written, when it ended already. An
    /// aborted command's context names the abort's reason as its "reason" (why the command did not end in
    /// place).
    bool settle(const SentenceCommandToken& token, const EndLine& line, LogContext context,
                LogLevel level = LogLevel::Info);
    /// The run of `token` returned: a command it did not end ends now, as aborted when it was, as skipped
    /// for `otherwise` when not (then true).
    [[nodiscard]] bool runEnded(const SentenceCommandToken& token, const QString& otherwise);

private:
    struct Command {
        SentenceCommandToken token;
        std::optional<LogContext> abort;
        bool ended = false;
    };
    /// Enough to outlast every run still going (at most one runs, older ones finish soon).
    static constexpr std::size_t kRemembered = 16;

    [[nodiscard]] Command& command(const SentenceCommandToken& token);

    Logger& m_logger;
    std::deque<Command> m_commands;
};

} // namespace quill
