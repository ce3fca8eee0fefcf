// Redaction and a full logger write of a 4 KB line, next to a plain JSON write of the same line and to
// the earlier regular-expression redaction (LegacySanitize*), so one run shows the ratios before and after.
#include "LegacyLogRedaction.h"
#include "core/json/JsonWriter.h"
#include "diagnostics/Logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace quill;

// About 4 KB of ordinary log text with a few secrets of each kind mixed in.
QString fourKilobyteLine() {
    const QString pieces[] = {
        QStringLiteral("user typed 你好 world in com.example.editor; request to "
                       "https://api.example.com/v1/chat/completions?lang=en took 120 ms status=200 "),
        QStringLiteral("Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJlMTIzNDU2 "),
        QStringLiteral("retrying after timeout on attempt 2 of 3 with route official and phase send "),
        QStringLiteral(R"(body {"password":"correct horse battery","model":"deepseek-flash"} )"),
        QStringLiteral("key sk-abcdefghijklmnopqrstuvwxyz0123 and AIzaSyA1bcdefghijklmnopqrstuvwxyz012345 "),
        QStringLiteral(
            "digest 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef code ABCD1234 "),
    };
    QString line;
    for (int i = 0; line.size() < 4096; ++i) {
        line += pieces[i % std::size(pieces)];
    }
    line.truncate(4096);
    return line;
}

const QString& line() {
    static const QString value = fourKilobyteLine();
    return value;
}

// The same with a provider credential known by its shape (matched by its ICU pattern) in every sentence
// or so: a log that holds this many is rare; this shows what each costs.
const QString& shapedCredentialLine() {
    static const QString value = [] {
        QString text;
        const QString piece =
            QStringLiteral("twilio AC0123456789abcdef0123456789abcdef:0123456789abcdef0123456789abcdef npm "
                           "npm_abcdefghijklmnopqrstuvwxyz0123456789 at commit "
                           "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef ");
        const QString ordinary = fourKilobyteLine();
        for (qsizetype at = 0; text.size() < 4096; at += 400) {
            text += ordinary.mid(at, 400) + piece;
        }
        text.truncate(4096);
        return text;
    }();
    return value;
}

// About 4 KB of ordinary log text without any secret.
const QString& cleanLine() {
    static const QString value = [] {
        QString text;
        while (text.size() < 4096) {
            text +=
                QStringLiteral("user typed 你好 world in com.example.editor; request to "
                               "https://api.example.com/v1/chat/completions?lang=en took 120 ms status=200 ");
        }
        text.truncate(4096);
        return text;
    }();
    return value;
}

const QVariantMap& context() {
    static const QVariantMap value{
        {QStringLiteral("reason"), QStringLiteral("timeout")},
        {QStringLiteral("status"), 200},
        {QStringLiteral("front_app_bundle"), QStringLiteral("com.example.editor")}};
    return value;
}

void PlainJsonWrite(benchmark::State& state) {
    const auto ts = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    for (auto _ : state) {
        QJsonObject object{{QStringLiteral("level"), QStringLiteral("INFO")},
                           {QStringLiteral("msg"), line()},
                           {QStringLiteral("ts"), ts}};
        auto bytes = json::writeJson(object, {.escapeSlash = true});
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(PlainJsonWrite);

void SanitizeText(benchmark::State& state) {
    for (auto _ : state) {
        auto redacted = Logger::sanitizeText(line());
        benchmark::DoNotOptimize(redacted);
    }
}
BENCHMARK(SanitizeText);

void SanitizeShapedCredentialText(benchmark::State& state) {
    for (auto _ : state) {
        auto redacted = Logger::sanitizeText(shapedCredentialLine());
        benchmark::DoNotOptimize(redacted);
    }
}
BENCHMARK(SanitizeShapedCredentialText);

void LegacySanitizeText(benchmark::State& state) {
    for (auto _ : state) {
        auto redacted = legacy::sanitizeText(line());
        benchmark::DoNotOptimize(redacted);
    }
}
BENCHMARK(LegacySanitizeText);

void LegacySanitizeCleanText(benchmark::State& state) {
    for (auto _ : state) {
        auto redacted = legacy::sanitizeText(cleanLine());
        benchmark::DoNotOptimize(redacted);
    }
}
BENCHMARK(LegacySanitizeCleanText);

void SanitizeCleanText(benchmark::State& state) {
    for (auto _ : state) {
        auto redacted = Logger::sanitizeText(cleanLine());
        benchmark::DoNotOptimize(redacted);
    }
}
BENCHMARK(SanitizeCleanText);

// What the caller pays: redaction, rendering, console echo (to a sink) and enqueueing the append.
void LoggerWrite(benchmark::State& state) {
    QTemporaryDir dir;
    Logger::Options options;
    options.logDirectory = dir.path();
    options.console = [](const QByteArray& bytes) { benchmark::DoNotOptimize(bytes.size()); };
    Logger logger(std::move(options));
    std::int64_t written = 0;
    for (auto _ : state) {
        logger.write(LogLevel::Info, line(), context());
        if (++written % 256 == 0) {
            state.PauseTiming();
            logger.drain();
            state.ResumeTiming();
        }
    }
    logger.drain();
}
BENCHMARK(LoggerWrite);

// The same, waiting for the line to reach the day file.
void LoggerWriteAndAppend(benchmark::State& state) {
    QTemporaryDir dir;
    Logger::Options options;
    options.logDirectory = dir.path();
    options.console = [](const QByteArray& bytes) { benchmark::DoNotOptimize(bytes.size()); };
    Logger logger(std::move(options));
    for (auto _ : state) {
        logger.write(LogLevel::Info, line(), context());
        logger.drain();
    }
}
BENCHMARK(LoggerWriteAndAppend);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
