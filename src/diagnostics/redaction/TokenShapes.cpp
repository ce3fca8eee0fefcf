#include "diagnostics/redaction/TokenShapes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace quill::redaction {

namespace {

// The shape of one kind of provider credential: its prefixes, alphabets and lengths, as the maintained
// default rules of a widely used secret scanner describe them, written as an ICU pattern matched from
// the credential's first character. A shape is tried only where its keyword stands: a literal part of
// every credential of that kind, `offsetLow` to `offsetHigh` units after its start.
struct TokenShape {
    const char* keyword; // ASCII; lower case when `folded`
    int offsetLow;       // 0 and 0 for a prefix
    int offsetHigh;
    int shortest;               // units: no shorter text is tried
    const char* pattern;        // ICU
    bool folded = false;        // the keyword in any case
    const char* lead = nullptr; // a keyword inside: the characters the credential may start with
    int letters = 1;            // and how many letters or digits it starts with at least
};

// Credentials the hand-written key rule knows already (sk-, AIza, xoxb-/xoxp-, ghp_, github_pat_, glpat-,
// hf_, pplx-, gsk_, xai-, nvapi-, JSON web tokens) are not repeated here.
constexpr std::array kShapes = std::to_array<TokenShape>({
    // 1Password
    {"A3-", 0, 0, 39,
     R"(A3-[A-Z0-9]{6}-(?:[A-Z0-9]{11}|[A-Z0-9]{6}-[A-Z0-9]{5})-[A-Z0-9]{5}-[A-Z0-9]{5}-[A-Z0-9]{5})"},
    {"ops_eyJ", 0, 0, 257, R"(ops_eyJ[A-Za-z0-9+/]{250,}={0,3})"},
    // Adobe
    {"p8e-", 0, 0, 36, R"(p8e-[A-Za-z0-9]{32,})"},
    // age
    {"AGE-SECRET-KEY-1", 0, 0, 74, R"(AGE-SECRET-KEY-1[QPZRY9X8GF2TVDW0S3JN54KHCE6MUA7L]{58})"},
    // Alibaba Cloud
    {"LTAI", 0, 0, 24, R"(LTAI[A-Za-z0-9]{20,})"},
    // Artifactory
    {"AKCp", 0, 0, 73, R"(AKCp[A-Za-z0-9]{69,})"},
    {"cmVmd", 0, 0, 64, R"(cmVmd[A-Za-z0-9]{59,})"},
    // Atlassian
    {"ATATT3", 0, 0, 192, R"(ATATT3[A-Za-z0-9_=-]{186,})"},
    // Authress
    {"sc_", 0, 0, 59,
     R"(sc_[A-Za-z0-9]{5,30}\.[A-Za-z0-9]{4,6}\.acc[_-][A-Za-z0-9-]{10,32}\.[A-Za-z0-9+/_=-]{30,120})"},
    {"ext_", 0, 0, 60,
     R"(ext_[A-Za-z0-9]{5,30}\.[A-Za-z0-9]{4,6}\.acc[_-][A-Za-z0-9-]{10,32}\.[A-Za-z0-9+/_=-]{30,120})"},
    {"scauth_", 0, 0, 63,
     R"(scauth_[A-Za-z0-9]{5,30}\.[A-Za-z0-9]{4,6}\.acc[_-][A-Za-z0-9-]{10,32}\.[A-Za-z0-9+/_=-]{30,120})"},
    {"authress_", 0, 0, 65,
     R"(authress_[A-Za-z0-9]{5,30}\.[A-Za-z0-9]{4,6}\.acc[_-][A-Za-z0-9-]{10,32}\.[A-Za-z0-9+/_=-]{30,120})"},
    // Amazon Web Services access key identifiers
    {"AKIA", 0, 0, 20, R"(AKIA[A-Z2-7]{16})"},
    {"ASIA", 0, 0, 20, R"(ASIA[A-Z2-7]{16})"},
    {"ABIA", 0, 0, 20, R"(ABIA[A-Z2-7]{16})"},
    {"ACCA", 0, 0, 20, R"(ACCA[A-Z2-7]{16})"},
    {"A3T", 0, 0, 20, R"(A3T[A-Z0-9][A-Z2-7]{16})"},
    // Azure AD client secret
    {"Q~", 4, 4, 40, R"([A-Za-z0-9_~.]{3}[0-9]Q~[A-Za-z0-9_~.-]{31,34})", false, nullptr, 4},
    // ClickHouse Cloud
    {"4b1d", 0, 0, 42, R"(4b1d[A-Za-z0-9]{38})"},
    // Clojars
    {"clojars_", 0, 0, 68, R"((?i)clojars_[a-z0-9]{60})", true},
    // Cloudflare origin CA
    {"v1.0-", 0, 0, 176, R"(v1\.0-[a-f0-9]{24}-[a-f0-9]{146})"},
    // Databricks
    {"dapi", 0, 0, 36, R"(dapi[a-f0-9]{32}(?:-[0-9])?)"},
    // DigitalOcean
    {"doo_v1_", 0, 0, 71, R"(doo_v1_[a-f0-9]{64})"},
    {"dop_v1_", 0, 0, 71, R"(dop_v1_[a-f0-9]{64})"},
    {"dor_v1_", 0, 0, 71, R"(dor_v1_[a-f0-9]{64})"},
    // Discord bot token: the user id in base64, a time stamp and an HMAC
    {".", 24, 26, 59, R"([MNO][A-Za-z0-9_-]{23,25}\.[A-Za-z0-9_-]{6}\.[A-Za-z0-9_-]{27,38})", false, "MNO",
     1},
    // Doppler
    {"dp.pt.", 0, 0, 49, R"(dp\.pt\.[A-Za-z0-9]{43,})"},
    // Duffel
    {"duffel_", 0, 0, 55, R"(duffel_(?:test|live)_[A-Za-z0-9_=-]{43,})"},
    // Dynatrace
    {"dt0c01.", 0, 0, 96, R"(dt0c01\.[A-Za-z0-9]{24}\.[A-Za-z0-9]{64})"},
    // EasyPost
    {"EZAK", 0, 0, 58, R"(EZAK[A-Za-z0-9]{54,})"},
    {"EZTK", 0, 0, 58, R"(EZTK[A-Za-z0-9]{54,})"},
    // Facebook
    {"EAAM", 0, 0, 104, R"(EAAM[A-Za-z0-9]{100,})"},
    {"EAAC", 0, 0, 104, R"(EAAC[A-Za-z0-9]{100,})"},
    {"|", 15, 16, 43, R"([0-9]{15,16}\|[0-9A-Za-z_-]{27,40})", false, "0123456789", 15},
    {"%7", 15, 16, 45, R"([0-9]{15,16}%7[Cc][0-9A-Za-z_-]{27,40})", false, "0123456789", 15},
    // Flutterwave
    {"FLWSECK_TEST-", 0, 0, 25, R"(FLWSECK_TEST-[a-hA-H0-9]{12,}(?:-X)?)"},
    {"FLWPUBK_TEST-", 0, 0, 47, R"(FLWPUBK_TEST-[a-hA-H0-9]{32}-X)"},
    // Fly.io
    {"fo1_", 0, 0, 47, R"(fo1_[\w-]{43,})"},
    {"fm1a_", 0, 0, 105, R"(fm1a_[A-Za-z0-9+/]{100,}={0,3})"},
    {"fm1r_", 0, 0, 105, R"(fm1r_[A-Za-z0-9+/]{100,}={0,3})"},
    {"fm2_", 0, 0, 104, R"(fm2_[A-Za-z0-9+/]{100,}={0,3})"},
    // Frame.io
    {"fio-u-", 0, 0, 70, R"(fio-u-[A-Za-z0-9_=-]{64,})"},
    // GitHub
    {"gho_", 0, 0, 40, R"(gho_[A-Za-z0-9]{36,})"},
    {"ghu_", 0, 0, 40, R"(ghu_[A-Za-z0-9]{36,})"},
    {"ghs_", 0, 0, 40, R"(ghs_[A-Za-z0-9]{36,})"},
    {"ghr_", 0, 0, 40, R"(ghr_[A-Za-z0-9]{36,})"},
    // GitLab
    {"glcbt-", 0, 0, 28, R"(glcbt-[0-9A-Za-z]{1,5}_[0-9A-Za-z_-]{20,})"},
    {"gldt-", 0, 0, 25, R"(gldt-[0-9A-Za-z_-]{20,})"},
    {"glffct-", 0, 0, 27, R"(glffct-[0-9A-Za-z_-]{20,})"},
    {"glft-", 0, 0, 25, R"(glft-[0-9A-Za-z_-]{20,})"},
    {"glimt-", 0, 0, 31, R"(glimt-[0-9A-Za-z_-]{25,})"},
    {"glagent-", 0, 0, 58, R"(glagent-[0-9A-Za-z_-]{50,})"},
    {"gloas-", 0, 0, 70, R"(gloas-[0-9A-Za-z_-]{64,})"},
    {"glptt-", 0, 0, 46, R"(glptt-[0-9a-f]{40})"},
    {"glrt-", 0, 0, 25, R"(glrt-[0-9A-Za-z_-]{20,}(?:\.[0-9a-z]{9})?)"},
    {"glsoat-", 0, 0, 27, R"(glsoat-[0-9A-Za-z_-]{20,})"},
    {"GR1348941", 0, 0, 29, R"(GR1348941[\w-]{20,})"},
    {"_gitlab_session=", 0, 0, 48, R"(_gitlab_session=[0-9a-z]{32,})"},
    // Grafana
    {"eyJrIjoi", 0, 0, 78, R"(eyJrIjoi[A-Za-z0-9]{70,}={0,3})"},
    {"glc_", 0, 0, 36, R"(glc_[A-Za-z0-9+/]{32,}={0,3})"},
    {"glsa_", 0, 0, 46, R"(glsa_[A-Za-z0-9]{32}_[A-Fa-f0-9]{8})"},
    // Harness
    {"pat.", 0, 0, 70, R"(pat\.[A-Za-z0-9_-]{22}\.[A-Za-z0-9]{24}\.[A-Za-z0-9]{20})"},
    {"sat.", 0, 0, 70, R"(sat\.[A-Za-z0-9_-]{22}\.[A-Za-z0-9]{24}\.[A-Za-z0-9]{20})"},
    // HashiCorp Terraform and Vault
    {".atlasv1.", 14, 14, 83, R"([A-Za-z0-9]{14}\.atlasv1\.[A-Za-z0-9_=-]{60,70})", false, nullptr, 14},
    {"hvs.", 0, 0, 94, R"(hvs\.[\w-]{90,})"},
    {"hvb.", 0, 0, 142, R"(hvb\.[\w-]{138,})"},
    {"s.", 0, 0, 26, R"(s\.(?=[A-Za-z]*[0-9])[A-Za-z0-9]{24})"},
    // Heroku
    {"HRKU-AA", 0, 0, 65, R"(HRKU-AA[0-9A-Za-z_-]{58,})"},
    // Hugging Face organisations
    {"api_org_", 0, 0, 42, R"(api_org_[A-Za-z]{34,})"},
    // Infracost
    {"ico-", 0, 0, 36, R"(ico-[A-Za-z0-9]{32,})"},
    // 42 Intra
    {"s-s4t2", 0, 0, 73, R"(s-s4t2(?:ud|af)-[a-f0-9]{64})"},
    // Linear
    {"lin_api_", 0, 0, 48, R"(lin_api_[A-Za-z0-9]{40,})"},
    // Mailchimp, Mailgun
    {"-us", 32, 32, 36, R"([a-f0-9]{32}-us[0-9]{1,2})", false, "0123456789abcdef", 32},
    {"key-", 0, 0, 36, R"(key-[a-f0-9]{32})"},
    {"pubkey-", 0, 0, 39, R"(pubkey-[a-f0-9]{32})"},
    {"-", 32, 32, 50, R"([a-h0-9]{32}-[a-h0-9]{8}-[a-h0-9]{8})", false, "0123456789abcdefgh", 32},
    // Mapbox
    {"pk.", 0, 0, 85, R"(pk\.[A-Za-z0-9]{60,}\.[A-Za-z0-9]{22,})"},
    {"sk.", 0, 0, 85, R"(sk\.[A-Za-z0-9]{60,}\.[A-Za-z0-9]{22,})"},
    // MaxMind
    {"_mmk", 36, 36, 40, R"([A-Za-z0-9]{6}_[A-Za-z0-9]{29}_mmk)", false, nullptr, 6},
    // Microsoft Teams incoming webhook
    {"webhookb2/", 0, 0, 169,
     R"(webhookb2/[A-Za-z0-9-]{36}@[A-Za-z0-9-]{36}/IncomingWebhook/[A-Za-z0-9]{32}/[A-Za-z0-9-]{36})"},
    // New Relic
    {"NRJS-", 0, 0, 24, R"(NRJS-[a-f0-9]{19,})"},
    {"NRII-", 0, 0, 37, R"(NRII-[A-Za-z0-9-]{32,})"},
    {"NRAK-", 0, 0, 32, R"(NRAK-[A-Za-z0-9]{27,})"},
    // Notion
    {"ntn_", 0, 0, 50, R"(ntn_[0-9]{11}[A-Za-z0-9]{35,})"},
    // npm
    {"npm_", 0, 0, 40, R"((?i)npm_[a-z0-9]{36,})", true},
    // Octopus Deploy
    {"API-", 0, 0, 30, R"(API-[A-Z0-9]{26})"},
    // OpenShift
    {"sha256~", 0, 0, 50, R"(sha256~[\w-]{43,})"},
    // Plaid
    {"access-", 0, 0, 51,
     R"(access-(?:sandbox|development|production)-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})"},
    // PlanetScale
    {"pscale_", 0, 0, 42, R"(pscale_(?:tkn|oauth|pw)_[\w=.-]{32,})"},
    // Postman
    {"PMAK-", 0, 0, 64, R"(PMAK-[A-Fa-f0-9]{24}-[A-Fa-f0-9]{34})"},
    // Prefect, Pulumi, PyPI
    {"pnu_", 0, 0, 40, R"(pnu_[A-Za-z0-9]{36,})"},
    {"pul-", 0, 0, 44, R"(pul-[a-f0-9]{40})"},
    {"pypi-AgEIcHlwaS5vcmc", 0, 0, 70, R"(pypi-AgEIcHlwaS5vcmc[\w-]{50,})"},
    // ReadMe, RubyGems, Scalingo
    {"rdme_", 0, 0, 75, R"(rdme_[a-z0-9]{70,})"},
    {"rubygems_", 0, 0, 57, R"(rubygems_[a-f0-9]{48})"},
    {"tk-us-", 0, 0, 54, R"(tk-us-[\w-]{48,})"},
    // SendGrid, Sendinblue
    {"SG.", 0, 0, 69, R"(SG\.[A-Za-z0-9=_.-]{66,})"},
    {"xkeysib-", 0, 0, 89, R"(xkeysib-[a-f0-9]{64}-[A-Za-z0-9]{16})"},
    // Sentry
    {"sntryu_", 0, 0, 71, R"(sntryu_[a-f0-9]{64})"},
    {"sntrys_", 0, 0, 70, R"(sntrys_eyJ[A-Za-z0-9+/=_]{60,})"},
    // SettleMint
    {"sm_", 0, 0, 23, R"(sm_[aps]at_[A-Za-z0-9]{16,})"},
    // Shippo, Shopify
    {"shippo_", 0, 0, 52, R"(shippo_(?:live|test)_[A-Fa-f0-9]{40})"},
    {"shp", 0, 0, 38, R"(shp(?:at|ca|pa|ss)_[A-Fa-f0-9]{32,})"},
    // Slack
    {"xapp-", 0, 0, 14, R"((?i)xapp-[0-9]-[A-Z0-9]+-[0-9]+-[A-Z0-9]+)", true},
    {"xoxe.xox", 0, 0, 172, R"((?i)xoxe\.xox[bp]-[0-9]-[A-Z0-9]{163,166})", true},
    {"xoxe-", 0, 0, 153, R"((?i)xoxe-[0-9]-[A-Z0-9]{146})", true},
    {"xoxo-", 0, 0, 14, R"(xoxo-[0-9]+-[0-9]+-[0-9]+-[A-Fa-f0-9]+)"},
    {"xoxs-", 0, 0, 14, R"(xoxs-[0-9]+-[0-9]+-[0-9]+-[A-Fa-f0-9]+)"},
    {"xoxa-", 0, 0, 13, R"(xoxa-(?:[0-9]-)?[0-9A-Za-z]{8,48})"},
    {"xoxr-", 0, 0, 13, R"(xoxr-(?:[0-9]-)?[0-9A-Za-z]{8,48})"},
    {"hooks.slack.com/", 0, 0, 59, R"(hooks\.slack\.com/(?:services|workflows|triggers)/[A-Za-z0-9+/]{43,})"},
    // Sourcegraph
    {"sgp_", 0, 0, 44, R"(sgp_(?:(?:[A-Fa-f0-9]{16}|local)_)?[A-Fa-f0-9]{40})"},
    // Square
    {"EAAA", 0, 0, 26, R"(EAAA[\w-]{22,})"},
    {"sq0atp-", 0, 0, 29, R"(sq0atp-[\w-]{22,})"},
    {"sq0csp-", 0, 0, 50, R"(sq0csp-[\w-]{43,})"},
    // Stripe restricted keys (secret keys are sk_)
    {"rk_", 0, 0, 18, R"(rk_(?:test|live|prod)_[A-Za-z0-9]{10,})"},
    // Telegram bot token
    {":", 5, 16, 41, R"([0-9]{5,16}:A[A-Za-z0-9_-]{34})", false, "0123456789", 5},
    // Twilio account and API key identifiers, also with their secret as a pair
    {"AC", 0, 0, 34, R"(AC[0-9a-f]{32}(?::[0-9A-Fa-f]{32})?)"},
    {"SK", 0, 0, 34, R"(SK[0-9A-Fa-f]{32}(?::[0-9A-Fa-f]{32})?)"},
    // Typeform
    {"tfp_", 0, 0, 63, R"(tfp_[A-Za-z0-9_.=-]{59,})"},
    // Yandex
    {"AQVN", 0, 0, 39, R"(AQVN[A-Za-z0-9_-]{35,38})"},
    {"YC", 0, 0, 40, R"(YC[A-Za-z0-9_-]{38})"},
    {"t1.", 0, 0, 91, R"(t1\.[A-Za-z0-9_-]+={0,2}\.[A-Za-z0-9_-]{86}={0,2})"},
});

} // namespace

const TokenShapes& TokenShapes::instance() {
    // Never destroyed, as the other redaction tables: lines are still logged while the statics go.
    static const auto& shapes = *new const TokenShapes;
    return shapes;
}

TokenShapes::TokenShapes() {
    m_regexes.reserve(kShapes.size());
    m_keywords.reserve(kShapes.size());
    for (std::size_t i = 0; i < kShapes.size(); ++i) {
        const auto& shape = kShapes[i];
        m_keywords.emplace_back(shape.keyword);
        // A credential ends where no letter, digit or underscore follows it.
        m_regexes.emplace_back(QStringLiteral("(?:%1)(?![A-Za-z0-9_])").arg(QLatin1String(shape.pattern)));
        const auto first = static_cast<unsigned char>(shape.keyword[0]);
        if (shape.offsetHigh == 0) {
            const auto second = static_cast<unsigned char>(shape.keyword[1]);
            const auto third = static_cast<unsigned char>(shape.keyword[2]); // '\0' for two units
            for (const unsigned char a : cases(first, shape.folded)) {
                for (const unsigned char b : cases(second, shape.folded)) {
                    if (third == '\0') {
                        m_pairs[a][b / 64] |= std::uint64_t{1} << (b % 64);
                        continue;
                    }
                    for (const unsigned char c : cases(third, shape.folded)) {
                        m_triples.set(triple(a, b, c));
                    }
                }
                m_byFirst[a].push_back(i);
            }
            continue;
        }
        m_inside.push_back(i);
        // Probed by the keyword's first character at each of its offsets; shapes that start with a
        // digit only there.
        const bool digitLead =
            shape.lead && std::all_of(shape.lead, shape.lead + std::char_traits<char>::length(shape.lead),
                                      [](char c) { return c >= '0' && c <= '9'; });
        for (int offset = shape.offsetLow; offset <= shape.offsetHigh; ++offset) {
            auto& probes = digitLead ? m_digitProbes : m_probes;
            const Probe probe{static_cast<qsizetype>(offset), static_cast<char16_t>(first),
                              static_cast<qsizetype>(shape.letters)};
            if (std::find(probes.begin(), probes.end(), probe) == probes.end()) {
                probes.push_back(probe);
            }
        }
    }
}

std::vector<unsigned char> TokenShapes::cases(unsigned char c, bool folded) {
    if (folded && c >= 'a' && c <= 'z') {
        return {c, static_cast<unsigned char>(c - 'a' + 'A')};
    }
    return {c};
}

qsizetype TokenShapes::matchSlow(const QString& s, QStringView folded, qsizetype at, bool prefix,
                                 bool inside) const {
    const qsizetype n = s.size();
    const char16_t c0 = s[at].unicode();
    const auto tryShape = [&](std::size_t i) -> qsizetype {
        const auto& shape = kShapes[i];
        if (at + shape.shortest > n) {
            return -1;
        }
        const QLatin1StringView keyword = m_keywords[i];
        bool stands = false;
        if (shape.offsetHigh == 0) {
            stands = asciiAt(shape.folded ? folded : QStringView(s), at, keyword);
        } else if ((!shape.lead || std::strchr(shape.lead, static_cast<char>(c0))) &&
                   isAlphanumeric(s[at + shape.letters - 1].unicode())) {
            for (int offset = shape.offsetLow; offset <= shape.offsetHigh && !stands; ++offset) {
                stands = asciiAt(s, at + offset, keyword);
            }
        }
        return stands ? m_regexes[i].matchEndAt(s, at) : -1;
    };
    if (prefix) {
        for (const std::size_t i : m_byFirst[c0]) {
            if (const qsizetype end = tryShape(i); end > at) {
                return end;
            }
        }
    }
    if (inside) {
        for (const std::size_t i : m_inside) {
            if (const qsizetype end = tryShape(i); end > at) {
                return end;
            }
        }
    }
    return -1;
}

} // namespace quill::redaction
