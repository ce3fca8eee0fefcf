#include "providers/CustomAPI.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

const QString kInvalidBase = QStringLiteral("请填写有效的 Base URL，不含查询参数或账号密码");
const QString kUseHttps = QStringLiteral("请使用 HTTPS；本机服务可使用 HTTP");
const QString kEndpointPath = QStringLiteral("请填写 Base URL，去掉末尾的具体接口路径");
const QString kModelMissing = QStringLiteral("请填写模型 ID");
const QString kGeminiModelPath = QStringLiteral("Gemini 模型 ID 不应包含路径前缀");

struct URLCase {
    const char* base;
    LLMProvider provider;
    const char* model;
    const char* expectedURL; ///< nullptr when a configuration error is expected
    QString expectedError;
};

void PrintTo(const URLCase& c, std::ostream* os) {
    *os << '"' << c.base << "\" " << rawValue(c.provider).toStdString() << " \"" << c.model << '"';
}

class RequestURLTest : public testing::TestWithParam<URLCase> {};

TEST_P(RequestURLTest, BuildsEndpointOrRefuses) {
    const URLCase& c = GetParam();
    const auto url = CustomAPI::requestURL(QString::fromUtf8(c.base), QString::fromUtf8(c.model), c.provider);
    if (c.expectedURL) {
        ASSERT_TRUE(url.ok()) << url.error().message.toStdString();
        EXPECT_EQ(url.value().toString(QUrl::FullyEncoded).toStdString(), c.expectedURL);
    } else {
        ASSERT_FALSE(url.ok()) << url.value().toString().toStdString();
        EXPECT_EQ(url.error(),
                  (CustomAPIError{CustomAPIError::Stage::configuration, c.expectedError, std::nullopt}));
    }
}

constexpr auto openai = LLMProvider::openai;
constexpr auto anthropic = LLMProvider::anthropic;
constexpr auto gemini = LLMProvider::gemini;

INSTANTIATE_TEST_SUITE_P(
    Rules, RequestURLTest,
    testing::Values(
        URLCase{"  https://api.example.com/v1///  ",
                openai,
                "gpt-4o",
                "https://api.example.com/v1/chat/completions",
                {}},
        URLCase{"HTTPS://API.Example.com/v1", anthropic, "claude", "https://api.example.com/v1/messages", {}},
        URLCase{"https://api.example.com", openai, "m", "https://api.example.com/chat/completions", {}},
        URLCase{"http://localhost:8080/v1", openai, "m", "http://localhost:8080/v1/chat/completions", {}},
        URLCase{"http://127.0.0.1:11434", anthropic, "m", "http://127.0.0.1:11434/messages", {}},
        URLCase{"http://[::1]:8080/api",
                gemini,
                "gemini-2.0-flash",
                "http://[::1]:8080/api/models/gemini-2.0-flash:generateContent",
                {}},
        URLCase{"https://g.example.com/v1beta",
                gemini,
                "  my model~1  ",
                "https://g.example.com/v1beta/models/my%20model~1:generateContent",
                {}},
        URLCase{"http://192.168.1.10/v1", openai, "m", nullptr, kUseHttps},
        URLCase{"http://example.com", openai, "m", nullptr, kUseHttps},
        URLCase{"ftp://example.com", openai, "m", nullptr, kUseHttps},
        URLCase{"https://api.example.com/v1?", openai, "m", nullptr, kInvalidBase},
        URLCase{"https://api.example.com/v1#", openai, "m", nullptr, kInvalidBase},
        URLCase{"https://user:pw@api.example.com", openai, "m", nullptr, kInvalidBase},
        URLCase{"https://@api.example.com", openai, "m", nullptr, kInvalidBase},
        URLCase{"api.example.com/v1", openai, "m", nullptr, kInvalidBase},
        URLCase{"https:///v1", openai, "m", nullptr, kInvalidBase},
        URLCase{"", openai, "m", nullptr, kInvalidBase},
        URLCase{"https://api.example.com/v1/chat/completions/", openai, "m", nullptr, kEndpointPath},
        URLCase{"https://api.example.com/v1/Messages", anthropic, "m", nullptr, kEndpointPath},
        URLCase{"https://g.example.com/v1beta/models", gemini, "m", nullptr, kEndpointPath},
        URLCase{"https://g.example.com/v1beta/models/x:GenerateContent/extra", gemini, "m", nullptr,
                kEndpointPath},
        URLCase{"https://api.example.com/v1", openai, "   ", nullptr, kModelMissing},
        URLCase{"https://api.example.com/v1", anthropic, "claude\t3", nullptr, kModelMissing},
        URLCase{"https://g.example.com/v1beta", gemini, "models/gemini-pro", nullptr, kGeminiModelPath},
        URLCase{"https://g.example.com/v1beta", gemini, "..", nullptr, kGeminiModelPath}));

TEST(NormalizedBaseTest, TrimsAndDropsTrailingSlashesOnly) {
    EXPECT_EQ(
        CustomAPI::normalizedBase(QStringLiteral(" \nhttps://Api.Example.com:8443/Root/v1/// \t")).value(),
        QStringLiteral("https://api.example.com:8443/Root/v1"));
    EXPECT_EQ(CustomAPI::normalizedBase(QStringLiteral("http://LOCALHOST/")).value(),
              QStringLiteral("http://localhost"));
}

} // namespace
} // namespace quill
