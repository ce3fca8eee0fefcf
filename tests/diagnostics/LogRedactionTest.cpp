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

// Logs each message and reads its line back from the day file: the message as the file holds it.
QStringList readBackFromTheLogFile(const QStringList& messages) {
    QTemporaryDir dir;
    VirtualClock clock(QDateTime(QDate(2026, 3, 9), QTime(8, 15), Qt::UTC));
    DesktopDiagnosticTrace trace(clock);
    Logger::Options options;
    options.logDirectory = dir.path();
    options.clock = &clock;
    options.trace = &trace;
    options.console = [](const QByteArray&) {};
    Logger logger(std::move(options));
    for (const auto& message : messages) {
        logger.write(LogLevel::Info, message);
    }
    logger.drain();
    QFile file(dir.path() + QLatin1Char('/') + Logger::dayFileName(clock.now().toLocalTime().date()));
    QStringList read;
    if (file.open(QIODevice::ReadOnly)) {
        for (const auto& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                read.append(QJsonDocument::fromJson(line).object().value(QStringLiteral("msg")).toString());
            }
        }
    }
    return read;
}

// One credential of each provider family a public secret scanner's default rules know by its shape
// (made-up values of the real prefixes, alphabets and lengths), logged in a sentence.
TEST(LogRedaction, ACredentialOfEachProviderFamilyIsMaskedInTheLogFile) {
    struct Row {
        const char* family;
        const char* credential;
    };
    const Row rows[] = {
        {"1Password secret key", "A3-4HZ8BN-RMJF02MBFZA-ELGCQ-O8MFB-3ZNSI"},
        {"1Password service account",
         "ops_eyJ2tnu+WGAd7UbcHjbfDmOUmcefTh24mvVjTWmFQGOPHVqg28F/"
         "oEGoSNqnQyxvRp1BBnVwXd8j5KomgD2uNP8u+MFLCP0wOxUTlsPaAqcTxKa1RAkn0R8Doj26qRaarhW+"
         "EXBqqValyjnB1j4tDHs3gwCV9J61ESx4756DvxjBQaa3Dxe4IDpSdxkfiV3HnIHw38jX9/"
         "3p2oMu63QuiJNALWG9+CDPv6QBUMe7dFR5Lwb2WUJw4DDzE9Zpa8/"},
        {"Adobe", "p8e-aZOL6CwiOd2DqB0UQIINteJpND8pWpPQ"},
        {"age", "AGE-SECRET-KEY-1L8NM60A2AJ88FC0SDFEK6H23K9HRQUR08F77PKJFKCUU9L82AWUPU5RRPX"},
        {"Alibaba", "LTAIxxbL6jD87KbDRPHrfI4y"},
        {"Anthropic", "sk-ant-api03-40rqqVB3hpXwQ35gF0SZIr57lSuqlGAesHKjLBSG8SqOwjK-xUwJKvTLUlExUyK4pjW-"
                      "OnAIPzo4U2v8ZZVqktcDW7KFjAA"},
        {"Artifactory", "AKCpJay0zI6Cq900M8xbmISZoxc931w0rJRa5JaGnu6872XtvHgnFcTNsZG8l55ksvTBrg3uS"},
        {"Artifactory reference", "cmVmdJVYfV8ZkBTxvmc854eLy3Kk2PDnTZthCt2Z4OWnYgpHF2WG9HNdkoHEt5zH"},
        {"Atlassian", "ATATT3o5IP2A_hSG_qoDT_8zKuL3M_lMN6iWW740Wr3ryyBNrxNKWgD6XMbW7wBYzeSZVa8gnMVmjr6m56NT-"
                      "70W41FtIjBViCL8GPEk5Fr7bC3FOk9pRn3zYewsaW-NO26kF5W62z0T8NhCakKSC8Qd6m_"
                      "OUjmjKF8Na24lqWJ8UEEkMdtReT7_Hi7_iKwy"},
        {"Authress", "sc_saydcn01xl9c.b8qrs.acc_4tz4lb6u4g3fmt50.nKheKEOgARynXOuQBIIhSgMtSyh2QomkPRj7SXad"},
        {"AWS", "AKIAPDPOLAZMGRVTJZ4X"},
        {"Azure AD", "s7e8Q~wDppoybOxmKYGVxnw-jL~7Dq7rDM7Lq6.q"},
        {"ClickHouse", "4b1d3wgTglGRO9hE6NwsF62W87CoKLswEuN1ut8fpD"},
        {"Clojars", "CLOJARS_4bj17vq1gsi9wnvojnazs3wn328ch6n8qx4m7w1lnuu8aicaq9xce751xxfc"},
        {"Cloudflare origin CA", "v1.0-4d142d22218d39cec04aaa8c-"
                                 "bb244c7e9a04d97f7cc3240bb6799a47cb8fefebb4ade749092f9effcfe86df7e3125c72a54"
                                 "b62b116945b092e7aa1befefa89c5c9de66a227ecf292451b6926aec83cdd4421255468"},
        {"Databricks", "dapib891bed1ad10f32c1dea4a43635e6ec5"},
        {"DigitalOcean", "dop_v1_853838431fc44318d712abe142e91d56959a5e377ae7e57e3c548254c1ab5dc3"},
        {"Discord", "MTA42GofCwFdZaxfzAyL0RTC0s.lJqg4q.jgcPKMvNq2EG3w577Z-lmfBc6Lu5_c3dG3JSqu"},
        {"Doppler", "dp.pt.J4XrRRdf2zdJikbOmUTaoXbVNiEZueXdg0XIRpXa8A9"},
        {"Duffel", "duffel_test_hqt6gEycBT9lTu7SKslNONZem6YY61LtxbntyQnqONX"},
        {"Dynatrace",
         "dt0c01.81X8FCC2CT29K9W3AWFILWOT.jrKkF1KhUaeATh22OoioBQe62OpK12eHePDeFCNzfXHZpmhwokowG2lFRMaVNA62"},
        {"EasyPost", "EZAKwjqQ6J7Ik5jE7IABNrX9cqMYMzPDnCWMfQt6c9LpH8ShMqdeTemJ6C"},
        {"Facebook page", "EAACbAYFX48HuqLiPZmGRjXNLvzK8WcKAcQVukqhFcwD2FtTH75GNUcLRrDoGFZiSszjBiQXoSBfT09bPa"
                          "n3QTIplsuMLP4oUeRdMMtRztbbYzCZ9Fu3ohMNnayr"},
        {"Facebook app", "142705961153602|lnfIABtzC9-meLzGL8A4Skj0uOuzOvPn"},
        {"Flutterwave", "FLWSECK_TEST-9cc892a4fa7656eeefc5a16d1725e5df-X"},
        {"Fly.io", "fo1_-SSfMANympVQn47Oa58ojBimOid2Q6NeoAUU2nCGxvZ"},
        {"Frame.io", "fio-u-C5JnA5pVQlB8zaiVtpF4hXi1Z6KVJCxs1I1N0A4JYj1uC70VrhCFX8VIzYxqV6ts"},
        {"Google Cloud", "AIzaJycepV2VtKCBDsFgJ4XK3d9_g93XXy9Qpra"},
        {"GitHub OAuth", "gho_h4LL1RoBiYsxmSYsd6FkykscFk9RaB9gbV3i"},
        {"GitHub fine-grained",
         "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"},
        {"GitLab runner", "glrt-cCquwqR_gq1UZ8zUHf_3"},
        {"GitLab trigger", "glptt-3635bd738b5d9fae75ef60bd4f42bda87c598d0a"},
        {"GitLab registration", "GR13489412A_y1XgrX051XZRr3qvz"},
        {"Grafana service account", "glsa_usaMDECtOG1TMWR9hFQQ4l334Ycw849y_6f78ad52"},
        {"Grafana cloud", "glc_c7jI+CH5JvoAFYGBll3A4DKbtRpClq/ilBoXjN2N"},
        {"Harness", "pat.IwNryncttcCXAuTTKlPv3P.aECkcRrUz8n7ifLgCorJR5Bk.C4eLtO1BH8oPj947v35Q"},
        {"Terraform",
         "ha2hlcs8yglqlx.atlasv1.Q6hGzA5htg-y126nnMD4bwghZ5sA4aTx4YDbURWDegu57OBlpApTKSneE5mJXkVr"},
        {"Vault", "hvs.oE1-VIPWBtswo0k2AH5KkizNVocpjzc_2KqCtZv7Sp8U2G1kn_6q5vJJvIb7hpw9WYgbt1LvP08FxNOQD_"
                  "VZE1Ad0eHFHRi"},
        {"Heroku", "HRKU-AA2M1P3uOS9CCSCf6yV2OaCpAjCoVh2hFagwExPZBu1UR7l9t0WGwjb4VI8C"},
        {"Hugging Face org", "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"},
        {"Infracost", "ico-fWhXqWhPdK5AALxgXbhIXn5wuJ8HFYUv"},
        {"42 Intra", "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"},
        {"Linear", "lin_api_BXfhDKkQ1diZz2gLY5m9RPcVpd7eCfhDKaASlSoK"},
        {"Mailchimp", "453e3aad7c10a6fe82b94582d9e8b082-us12"},
        {"Mailgun", "key-b8e6c645544fc62cd1d0a50aa58a6a81"},
        {"Mapbox", "pk.uVMRHKgoWg6lN9md1pMkV8vIRXXUBdRRI6rkpRs08GPhiJSa7O6iYd7eU6DD.8KBb0wtqMifWKsBU5lN8UM"},
        {"MaxMind", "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"},
        {"New Relic", "NRAK-XUJQEHUMZBAEPID6A7TVYQ7RAW9"},
        {"Notion", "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"},
        {"npm", "npm_icTMaQck9RhqD2XrJ6ClfKnQ1NaiG4Mglrrk"},
        {"Octopus Deploy", "API-FRS52WAD17X6L92DVBUA942EO2"},
        {"OpenShift", "sha256~8YEJP9BdlTnmUHOz67m11QHJWVf5cnkl5jmcKYpFsim"},
        {"Perplexity", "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"},
        {"PlanetScale", "pscale_tkn_xH-yuQNynCR3vjY8YQqWb-VPoxnOANZq94oDYPwc"},
        {"Postman", "PMAK-7dbca10b4bd93d6ecffacb5c-91d17570cd17b04b0c7676fe14f752fdd5"},
        {"Prefect", "pnu_4Nip3ueDRkkAngh4XVIQ0v0O218KMlyAfZ30"},
        {"Pulumi", "pul-bd7e19d3b933d5105ab511a15752587d167f4bb9"},
        {"PyPI",
         "pypi-AgEIcHlwaS5vcmc8IPYEOhsf6hk1l8j7FeNL3HQo5Xs5icmdxFaTogs6JqZgoNQZXxcvv5jf5C92yDBeI2kMc"},
        {"ReadMe", "rdme_8bhtsclcpzq0i8s38dhk2dj5689eej96nogj1ch45vc8r1dk5h62pso7hyw7z15xxivkdr"},
        {"RubyGems", "rubygems_327a5abec5f5b2fe03d1531bdb40adc93dcf65425d50511d"},
        {"Scalingo", "tk-us-WV07VfXJ52YaQOVThxCRDii8CIiJrOGlESiv0SfuniiqkzD4"},
        {"SendGrid", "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"},
        {"Sendinblue",
         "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"},
        {"Sentry", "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"},
        {"SettleMint", "sm_pat_CFUMGsRNZ6UkVGmL"},
        {"Shippo", "shippo_live_64e92a5b09cd1f9a557a4a42ffbae247e56339b5"},
        {"Shopify", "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"},
        {"Slack app",
         "xapp-1-AL93VRJT0R8-4744942603660-8qtgw87wjtycm6ndirsgaifffc2t9narmb6yl3gx2bm2h3tu7nugsylolo1c8wvl"},
        {"Sourcegraph", "sgp_77b80ee1352ccbdee1628b9c3fb5e7ee11b84064"},
        {"Square", "sq0atp-h6Q0--LYBQ8OYjfI8C9WwD"},
        {"Stripe restricted", "rk_live_rlHxgshhJJ6U6uy6FaRrCTcx"},
        {"Telegram", "459711932:AxBBtoayKePbW7TsAk2VwHhV5tJo2lqV8Ks"},
        {"Typeform", "tfp_517AZTJo-5of0HSdVA28en1tSvDeMsYtmjsRDAxutuEdwA_HIqkJCG79T1v"},
        {"Yandex", "AQVNRNrZBNEJ0s73Is6ucGvUBwg98PAy9DRV5VpW"},
    };
    QStringList messages;
    for (const auto& row : rows) {
        messages.append(QStringLiteral("call with %1 failed").arg(QLatin1String(row.credential)));
    }
    const auto read = readBackFromTheLogFile(messages);
    ASSERT_EQ(read.size(), messages.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i], QStringLiteral("call with *** failed")) << rows[i].family;
    }
}

// Credentials named by what surrounds them, and the ordinary text beside them that stays readable.
TEST(LogRedaction, NamedCredentialsAndTheReadableTextBesideThemInTheLogFile) {
    struct Row {
        const char* input;
        const char* expected;
    };
    const Row rows[] = {
        // Twilio identifiers with their secret
        {"twilio AC32d06461eeb6c1939b92dedbfb1cf144:5f27007ccd9af88c2eff3c3edf268c33 sent",
         "twilio *** sent"},
        {"api key SKbdbb8a578a4b84ee82b778314a3d448c with secret 6cc980cd42ef0f90cdb5fbaa2d1eef0e created",
         "api key *** with secret *** created"},
        // Webhook URLs
        {"posting to https://hooks.slack.com/services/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",
         "posting to https://***"},
        {"posting to "
         "https://acme.webhook.office.com/webhookb2/"
         "98473bee-3519-c597-bb8d-fc39d7a92ca8@b0e20e19-6dc1-76a7-905c-7f348051757c/IncomingWebhook/"
         "bcbfca8290e3029baa15fe0bf0f79eee/98ff0d0c-0b7f-32eb-ff78-6006cfbe0c35",
         "posting to https://acme.webhook.office.com/***"},
        // Keys by the names of their variables, as the scanner's keyword rules find them
        {"ALGOLIA_ADMIN_KEY=c0e7630032a0f65cdd7852756b33819d ok", "ALGOLIA_ADMIN_KEY=*** ok"},
        {"export DATADOG_APP_KEY='HbkKChHINgCohQ4qacr6'", "export DATADOG_APP_KEY='***'"},
        {"TWITTER_ACCESS_TOKEN_SECRET=HbkKChHINgCohQ4qacr6", "TWITTER_ACCESS_TOKEN_SECRET=***"},
        {"bitbucket.client.secret: HbkKChHINgCohQ4qacr6", "bitbucket.client.secret: ***"},
        {"db_passwd=HbkKChHINgCohQ4qacr6 host=db", "db_passwd=*** host=db"},
        {"Driver={ODBC Driver 18};Server=db;Uid=sa;Pwd=S3cr3t!pass;Encrypt=yes",
         "Driver={ODBC Driver 18};Server=db;Uid=sa;Pwd=***;Encrypt=yes"},
        {"opened https://share.example.com/f/1#key=HbkKChHINgCohQ4qacr6 in the browser",
         "opened https://share.example.com/f/1#key=*** in the browser"},
        {"curl --header \"PRIVATE-TOKEN: HbkKChHINgCohQ4qacr6\" https://gitlab.example.com/api/v4",
         "curl --header \"PRIVATE-TOKEN: ***\" https://gitlab.example.com/api/v4"},
        {"X-Auth-Token: HbkKChHINgCohQ4qacr6", "X-Auth-Token: ***"},
        // Readable: git hashes, UUIDs, the word after a wrapped key, key names that are no secret, prose
        {"commit b570c6b34041d66ee28ede044b86a58bc6b568c11991a9e55837d91edfde94c1 (HEAD -> main)",
         "commit b570c6b34041d66ee28ede044b86a58bc6b568c11991a9e55837d91edfde94c1 (HEAD -> main)"},
        {"tree b570c6b34041d66ee28ede044b86a58bc6b568c11991a9e55837d91edfde94c1",
         "tree b570c6b34041d66ee28ede044b86a58bc6b568c11991a9e55837d91edfde94c1"},
        {"merged b3900420da8f7aacc1aeb07e1573b03de7cef8a5 into main",
         "merged b3900420da8f7aacc1aeb07e1573b03de7cef8a5 into main"},
        {"request 12345678-9abc-4def-8123-456789abcdef done",
         "request 12345678-9abc-4def-8123-456789abcdef done"},
        {"key sk-abcdefghijklmnop\nwas rejected", "key ***\nwas rejected"},
        {"hot_key=ctrl+space primary_key=id sort_key: name",
         "hot_key=ctrl+space primary_key=id sort_key: name"},
        {"ACCEPT and SKIPPED; AKIA starts an AWS key; see key-value stores, pat. pending, s.t. true",
         "ACCEPT and SKIPPED; AKIA starts an AWS key; see key-value stores, pat. pending, s.t. true"},
        {"the secret of good prose is short sentences", "the secret of good prose is short sentences"},
        {"Access-Control-Allow-Origin: https://app.example.com",
         "Access-Control-Allow-Origin: https://app.example.com"},
    };
    QStringList messages;
    for (const auto& row : rows) {
        messages.append(QString::fromUtf8(row.input));
    }
    const auto read = readBackFromTheLogFile(messages);
    ASSERT_EQ(read.size(), messages.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i], QString::fromUtf8(rows[i].expected)) << rows[i].input;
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
    EXPECT_EQ(LogRedaction::safeStringContextKeys().size(), 27);
}

} // namespace
} // namespace quill
