#include "diagnostics/LogRedaction.h"

#include "core/async/VirtualClock.h"
#include "core/text/KnownSecrets.h"
#include "diagnostics/DesktopDiagnosticTrace.h"
#include "diagnostics/Logger.h"
#include "settings/QtPrinters.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(LogRedaction, FreeTextTable) {
    struct Row {
        const char* input;
        const char* expected;
    };
    const Row rows[] = {
        // Bearer credentials
        {"Authorization: Bearer abc.DEF-123_x", "Authorization: *** ***"},
        {"sent bearer    tok/en+=~ now", "sent Bearer *** now"},
        // Token assignments
        {"installation_token: abc123", "token: ***"},
        {"Installation-Token=abc123", "token: ***"},
        {"token = abc123, next", "token: ***, next"},
        {R"({"token": "abc def"})", R"({"token": "***"})"},
        {R"(token="abc def" rest)", R"(token="***" rest)"},
        // Secret keys and their values
        {R"(body {"password":"hunter2","mode":"x"})", R"(body {"password":"***","mode":"x"})"},
        {"api-key: abc123; rest", "api-key: ***; rest"},
        {"device fingerprint=abc,rest", "device fingerprint=***,rest"},
        {"modelName=foo}", "modelName=***}"},
        {"model: gpt-4o", "model: ***"},
        {"model_id=x1 model-name = x2 api key: x3 apikey=x4",
         "model_id=*** model-name = *** api key: *** apikey=***"},
        {"models: a, model_ids: b", "models: a, model_ids: b"},
        {"API_KEY=abc PassWord: x SECRET=y", "API_KEY=*** PassWord: *** SECRET=***"},
        {"https://h/p?TOKEN=abc", "https://h/p?token: ***"},
        {"api_\u212Aey=abc", "api_\u212Aey=***"}, // Kelvin sign folds to k
        {"client_secret='s3'", "client_secret='***'"},
        // Quoted values are masked to their closing quote
        {R"(password="correct horse battery" ok)", R"(password="***" ok)"},
        {R"({"secret":"a\"b c","n":1})", R"({"secret":"***","n":1})"},
        {R"({\"password\":\"p w\",\"mode\":\"m\"})", R"({\"password\":\"***\",\"mode\":\"m\"})"},
        {R"({\"credential\":\"x\\\"y z\"})", R"({\"credential\":\"***\"})"},
        {R"(password="never closed and more)", R"(password="***)"},
        {R"(password="")", R"(password="")"},
        // URL queries
        {"https://h/p?key=abc&lang=en", "https://h/p?key=***&lang=en"},
        {"https://h/p?lang=en&token=abc&x=1", "https://h/p?lang=en&token: ***&x=1"},
        {"https://h/p?api_key=abc&x=1 tail", "https://h/p?api_key=*** tail"},
        // Digests and short codes
        {"sha 0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef end", "sha *** end"},
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde",
         "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"},
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0",
         "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0"},
        {"code 12345678 and ABCD1234.", "code *** and ***."},
        {"abcdefgh ABCDE1234", "abcdefgh ABCDE1234"},
        // Provider keys of the three dialects and bearer tokens in free text
        {"key sk-abcdefgh12 used", "key *** used"},
        {"sk-ant-api03-Xy_9-ABCD1234-tail", "***"},
        {"gemini AIzaSyA1bcdefghijklmnopqrstuvwxyz012345 ok", "gemini *** ok"},
        {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U",
         "jwt ***"},
        {"sk-short", "sk-short"},
        // Credentials of other schemes and shapes
        {"Authorization: Basic dXNlcjpwYXNzd29yZA==", "Authorization: *** ***"},
        {"Authorization: Token 9f8e7d6c5b4a", "Authorization: *** ***"},
        {"curl -H 'Authorization: Bearer user:pass' x", "curl -H 'Authorization: *** ***' x"},
        {"sent Bearer user:pass", "sent Bearer ***"},
        {"access_token=at1 refresh_token=rt2 authToken=x3 sessionToken: s4 secret_key=k5",
         "access_token=*** refresh_token=*** authToken=*** sessionToken: *** secret_key=***"},
        // A key block without its END line is masked to the end of the entry.
        {R"({"private_key": "-----BEGIN PRIVATE KEY-----\nMIIE"})", R"({"private_key": "***)"},
        {"Cookie: session=abc123; theme=dark", "Cookie: ***"},
        {"h=Authorization%3A%20Bearer%20abc%2Bdef&x=1", "h=Authorization%3A%20*** ***&x=1"},
        {"https%3A%2F%2Fh%2Fp%3Fkey%3Dabc123%26lang%3Den", "https%3A%2F%2Fh%2Fp%3Fkey%3D***%26lang%3Den"},
        {R"({\\\"apiKey\\\":\\\"plainvalue\\\",\\\"mode\\\":\\\"m\\\"})",
         R"({\\\"apiKey\\\":\\\"***\\\",\\\"mode\\\":\\\"m\\\"})"},
        {R"({"k":"sk\u002dabcdefgh12345"})", R"({"k":"***"})"},
        {"groq gsk_abcdefghijklmnopqrstuvwxyz0123 ok", "groq *** ok"},
        {"api_key：abc123 密码：hunter2，好", "api_key：*** 密码：***，好"},
        // Passwords in URLs, secret query parameters of any name, encoded keys, private key blocks
        {"GET https://user:hunter2@example.com/v1 failed", "GET https://user:***@example.com/v1 failed"},
        {R"({"url":"https:\/\/bob:s3cr3t@h.example\/x"})", R"({"url":"https:\/\/bob:***@h.example\/x"})"},
        {R"({\"u\":\"http:\\/\\/a:b@h\"})", R"({\"u\":\"http:\\/\\/a:***@h\"})"},
        {"https://h/p?access_key=AKIA123&x=1", "https://h/p?access_key=***&x=1"},
        {"https://h/p?X-Amz-Signature=abc12&sig_ok=1&client_secret=z",
         "https://h/p?X-Amz-Signature=***&sig_ok=1&client_secret=***"},
        {"stored c2stcHJvai1hYmNkZWZnaDEyMzQ1Njc4 as key", "stored *** as key"},
        {"header QmVhcmVyIHNrLWFiY2RlZmdoMTIzNDU2Nzg=.", "header ***."},
        {"blob eyJrZXkiOiJzay1hYmNkZWZnaDEyMzQ1Njc4In0= end", "blob *** end"},
        {"key -----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\nkqhkiG9w0BAQ\n-----END PRIVATE KEY----- done",
         "key *** done"},
        {R"({"pem":"-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJB\n-----END RSA PRIVATE KEY-----","n":1})",
         R"({"pem":"***","n":1})"},
        // Ordinary text
        {"mail user@example.com or see http://host:8080/path?lang=en&page=2",
         "mail user@example.com or see http://host:8080/path?lang=en&page=2"},
        {"-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n-----END CERTIFICATE-----",
         "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n-----END CERTIFICATE-----"},
        {"plain aGVsbG8gd29ybGQsIHRoaXMgaXMgZmluZQ== text",
         "plain aGVsbG8gd29ybGQsIHRoaXMgaXMgZmluZQ== text"},
        {"Translation finished in 120 ms (3 words) / ok", "Translation finished in 120 ms (3 words) / ok"},
        {"中文句子，没有秘密。", "中文句子，没有秘密。"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LogRedaction::sanitizeText(QString::fromUtf8(row.input)), QString::fromUtf8(row.expected))
            << row.input;
    }
}

// Shapes of secrets as they reach the log, and ordinary text that must stay readable beside them: each
// message is logged and its line read back from the day file.
TEST(LogRedaction, SecretShapesReadBackFromTheLogFile) {
    struct Row {
        const char* input;
        const char* expected; // the message as the file holds it
    };
    const Row rows[] = {
        // Slack tokens
        {"posted with xoxb-123456789012-1234567890123-AbCdEfGhIjKlMnOpQrStUvWx ok", "posted with *** ok"},
        {"user xoxp-2244668800-1133557799-99887766554-0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d", "user ***"},
        // An Azure shared access signature, percent-encoded
        {"GET "
         "https://acct.blob.core.windows.net/c/b.txt?sv=2022-11-02&sp=r&sig=Ab12cdEF%2Bgh3IJ%2Fkl4MN5op%3D "
         "failed",
         "GET https://acct.blob.core.windows.net/c/b.txt?sv=2022-11-02&sp=r&sig=*** failed"},
        {"sas sp=r&se=2026-01-01&sig=Zm9vYmFyYmF6cXV4%3D", "sas sp=r&se=2026-01-01&sig=***"},
        // A command line's user and password
        {"ran curl -u alice:s3cr3t-pass https://h/x", "ran curl -u alice:*** https://h/x"},
        {"curl --user bob:hunter2 -X POST https://h", "curl --user bob:*** -X POST https://h"},
        {"curl --user=carol:pa55word https://h", "curl --user=carol:*** https://h"},
        {R"(curl -u "dave:two words" https://h)", R"(curl -u "dave:***" https://h)"},
        // A service account's key identifier
        {R"({"type": "service_account", "private_key_id": "1a2b3c4d5e6f7a8b9c0d1e2f3a4b5c6d7e8f9a0b", "n": 1})",
         R"({"type": "service_account", "private_key_id": "***", "n": 1})"},
        // The rest of a key split by a line wrap, plain or JSON-escaped
        {"key sk-abcdefghijklmnop\nqrstuvwxyz0123456789 loaded", "key ***\n*** loaded"},
        {"key sk-abcdefghijklmnop\r\nqrstuvwxyz0123456789", "key ***\r\n***"},
        {R"({"k":"sk-abcdefghijklmnop\nqrstuvwxyz0123456789"})", R"({"k":"***\n***"})"},
        {"sk-abcdefghij\nklmnopqrstuv\nwxyz0123 end", "***\n***\n*** end"},
        // Ordinary text stays readable
        {"GET https://example.com/search?q=hello+world&page=2&sort=desc&lang=en ok",
         "GET https://example.com/search?q=hello+world&page=2&sort=desc&lang=en ok"},
        {"icon "
         "data:image/"
         "png;base64,"
         "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg== "
         "end",
         "icon "
         "data:image/"
         "png;base64,"
         "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg== "
         "end"},
        {"build 3f9a1c2e4b5d6e7f8091a2b3c4d5e6f708192a3b (short 3f9a1c2)",
         "build 3f9a1c2e4b5d6e7f8091a2b3c4d5e6f708192a3b (short 3f9a1c2)"},
        {"request 12345678-9abc-4def-8123-456789abcdef and 3F2504E0-4F89-41D3-9A0C-0305E82C3301 done",
         "request 12345678-9abc-4def-8123-456789abcdef and 3F2504E0-4F89-41D3-9A0C-0305E82C3301 done"},
        {"curl -u alice https://h/x -o user:file", "curl -u alice https://h/x -o user:file"},
        {"the key is fine\nnext line", "the key is fine\nnext line"},
        {"design=a&sign=b?sig_ok=1", "design=a&sign=b?sig_ok=1"},
    };
    QTemporaryDir dir;
    VirtualClock clock(QDateTime(QDate(2026, 3, 9), QTime(8, 15), Qt::UTC));
    DesktopDiagnosticTrace trace(clock);
    Logger::Options options;
    options.logDirectory = dir.path();
    options.clock = &clock;
    options.trace = &trace;
    options.console = [](const QByteArray&) {};
    Logger logger(std::move(options));
    for (const auto& row : rows) {
        logger.write(LogLevel::Info, QString::fromUtf8(row.input));
    }
    logger.drain();
    QFile file(dir.path() + QLatin1Char('/') + Logger::dayFileName(clock.now().toLocalTime().date()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), std::size(rows) + 1); // the last line ends the file
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto message =
            QJsonDocument::fromJson(lines[static_cast<qsizetype>(i)]).object().value(QStringLiteral("msg"));
        EXPECT_EQ(message.toString(), QString::fromUtf8(rows[i].expected)) << rows[i].input;
    }
}

TEST(LogRedaction, APrivateKeyIsMaskedFromItsBeginLineToItsEndLineAcrossEntries) {
    struct Row {
        const char* name;
        std::vector<const char*> entries;
        std::vector<const char*> expected;
    };
    const Row rows[] = {
        {"one line per entry",
         {"-----BEGIN PRIVATE KEY-----", "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC", "AoIBAQC7VJTUt9Us8cKj",
          "-----END PRIVATE KEY-----", "after the key"},
         {"***", "***", "***", "***", "after the key"}},
        {"text around the markers",
         {"key: -----BEGIN EC PRIVATE KEY-----", "MHcCAQEEIBkg", "-----END EC PRIVATE KEY----- loaded"},
         {"key: ***", "***", "*** loaded"}},
        {"a certificate is not a key",
         {"-----BEGIN CERTIFICATE-----", "MIIBszCCAVmgAwIBAgIU", "-----END CERTIFICATE-----"},
         {"-----BEGIN CERTIFICATE-----", "MIIBszCCAVmgAwIBAgIU", "-----END CERTIFICATE-----"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LogRedaction::Continuation continuation;
        for (std::size_t i = 0; i < row.entries.size(); ++i) {
            EXPECT_EQ(LogRedaction::sanitizeText(QString::fromUtf8(row.entries[i]), continuation),
                      QString::fromUtf8(row.expected[i]))
                << row.entries[i];
        }
        EXPECT_EQ(continuation.privateKeyEntries, 0);
    }

    // An END line that never comes stops masking after the longest key body.
    LogRedaction::Continuation lost;
    (void)LogRedaction::sanitizeText(QStringLiteral("-----BEGIN PRIVATE KEY-----"), lost);
    for (int i = 1; i < LogRedaction::kMaximumPrivateKeyEntries; ++i) {
        ASSERT_EQ(LogRedaction::sanitizeText(QStringLiteral("MIIE"), lost), QStringLiteral("***"));
    }
    EXPECT_EQ(LogRedaction::sanitizeText(QStringLiteral("later line"), lost), QStringLiteral("later line"));
}

TEST(LogRedaction, SecretsTheProcessHoldsAreMaskedByValue) {
    const QString token = QStringLiteral("qx2_Zm9vYmFyYmF6cXV4MTIzNDU2Nzg5MGFiY2RlZmdoaWprbG1u");
    KnownSecrets::add(token);
    EXPECT_EQ(LogRedaction::sanitizeText(QStringLiteral("reply echoed ") + token + QStringLiteral(" back")),
              QStringLiteral("reply echoed *** back"));
}

TEST(LogRedaction, ContextValueTable) {
    struct Row {
        const char* key;
        QVariant value;
        QVariant expected;
    };
    const QVariant mask = QStringLiteral("***");
    const Row rows[] = {
        {"reason", QStringLiteral("timeout token=abc"), QStringLiteral("timeout token: ***")},
        {"Reason", QStringLiteral("kept"), QStringLiteral("kept")}, // safe keys compare lower-cased
        {"status", 200, 200},
        {"detail", QStringLiteral("free text"), mask},
        {"input_source", QStringLiteral("com.x"), mask},
        {"input_source_id", QStringLiteral("com.x"), QStringLiteral("com.x")},
        {"max_tokens", 512, mask},
        {"status_code", 404, 404},
        {"code", 7, mask},
        {"Model", QStringLiteral("safe?"), mask},
        {"modelName", true, mask},
        {"latency_ms", 12.5, 12.5},
        {"ok", false, false},
        {"requested_engine", QStringLiteral("deepseek-flash"), QStringLiteral("deepseek-flash")},
        {"response_engine", QStringLiteral("gpt-4o"), mask},
        {"requested_engine", 1, mask},
        {"prompt_version", QStringLiteral("mobile-command-v1"), QStringLiteral("mobile-command-v1")},
        {"prompt_version", QStringLiteral("v2"), mask},
        {"prompt_fingerprint", QStringLiteral("0123456789abcdef"), QStringLiteral("0123456789abcdef")},
        {"prompt_fingerprint", QStringLiteral("0123456789ABCDEF"), mask},
        {"prompt_fingerprint", QStringLiteral("0123456789abcde"), mask},
        {"request_id", QStringLiteral("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"),
         QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8")},
        {"request_id", QStringLiteral("{6ba7b810-9dad-11d1-80b4-00c04fd430c8}"), mask},
        {"request_id", QStringLiteral("abc"), mask},
        {"request_id", 5, 5},
        {"list", QVariantList{1, 2, QStringLiteral("x"), QVariantList{3}}, QVariantList{1, 2, mask, mask}},
        {"when", QDateTime::fromSecsSinceEpoch(0), mask},
        {"missing", QVariant(), mask},
        {"bytes", QByteArray("raw"), mask},
        {"url", QUrl(QStringLiteral("https://h")), mask},
        {"mode", QJsonValue(QStringLiteral("fast")), QStringLiteral("fast")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LogRedaction::sanitizeContextValue(row.value, QString::fromLatin1(row.key)), row.expected)
            << row.key;
    }
}

TEST(LogRedaction, NestedMapsAreSanitisedByTheirOwnKeysAndKeepEveryKey) {
    const QVariantMap context{
        {QStringLiteral("details"), QVariantMap{{QStringLiteral("reason"), QStringLiteral("r")},
                                                {QStringLiteral("model"), QStringLiteral("m")}}},
        {QStringLiteral("api_key"), QStringLiteral("sk-1234567890")},
        {QStringLiteral("note"), QStringLiteral("n")},
    };
    const QVariantMap expected{
        {QStringLiteral("details"), QVariantMap{{QStringLiteral("reason"), QStringLiteral("r")},
                                                {QStringLiteral("model"), QStringLiteral("***")}}},
        {QStringLiteral("api_key"), QStringLiteral("***")},
        {QStringLiteral("note"), QStringLiteral("***")},
    };
    EXPECT_EQ(LogRedaction::sanitize(context), expected);
    EXPECT_EQ(LogRedaction::sensitiveKeyFragments().size(), 16);
    EXPECT_EQ(LogRedaction::safeStringContextKeys().size(), 26);
}

} // namespace
} // namespace quill
