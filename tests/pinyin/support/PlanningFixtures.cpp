#include "pinyin/support/PlanningFixtures.h"

#include "pinyin/FullPinyinDecoder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace quill::test {

namespace {

using CharTable = FullPinyinDecoder::CharTable;
using WordTable = FullPinyinDecoder::WordTable;

CharTable planningChars() {
    const std::initializer_list<std::pair<const char*, const char*>> rows{
        {"ni", "你泥"}, {"hao", "好号"}, {"wo", "我"},     {"men", "们"},   {"qu", "去"},     {"chi", "吃迟"},
        {"fan", "饭"},  {"xi", "西喜"},  {"huan", "欢换"}, {"an", "安"},    {"xian", "先仙"}, {"ren", "人"},
        {"hen", "很"},  {"shu", "书舒"}, {"fu", "服福"},   {"yan", "言眼"}, {"shou", "收手"}, {"ta", "他"},
        {"he", "和"},   {"tai", "太"},   {"ji", "极"},     {"yi", "一"},    {"pin", "拼"},    {"yin", "音"},
        {"ma", "吗"},   {"zhi", "知"},   {"dao", "道"},
    };
    CharTable table;
    for (const auto& [syllable, chars] : rows) {
        QStringList list;
        for (const QChar c : QString::fromUtf8(chars))
            list.append(QString(c));
        table.insert(QString::fromLatin1(syllable), list);
    }
    return table;
}

WordTable planningWords() {
    const std::initializer_list<std::tuple<const char*, const char*, qint64>> rows{
        {"ni'hao", "你好", 12000},   {"wo'men", "我们", 30000}, {"chi'fan", "吃饭", 5000},
        {"xi'huan", "喜欢", 20000},  {"xi'huan", "西欢", 1},    {"xi'an", "西安", 500},
        {"xian'ren", "仙人", 80},    {"shu'fu", "舒服", 9000},  {"hen'shu'fu", "很舒服", 700},
        {"yan'chi", "延迟", 3000},   {"tai'ji", "太极", 2000},  {"pin'yin", "拼音", 2564},
        {"zhi'dao", "知道", 144465},
    };
    WordTable table;
    for (const auto& [key, word, frequency] : rows)
        table[QString::fromLatin1(key)].append({QString::fromUtf8(word), frequency});
    return table;
}

class PlanningEnvironment : public ::testing::Environment {
public:
    void SetUp() override { installPlanningDecoder(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new PlanningEnvironment);

QString goldenPath(const QString& name) {
    return QStringLiteral(QUILL_SOURCE_DIR "/tests/pinyin/golden/") + name;
}

} // namespace

void installPlanningDecoder() {
    static const bool installed = FullPinyinDecoder::installShared(
        std::make_shared<const FullPinyinDecoder>(planningChars(), planningWords(), WordTable{}));
    (void)installed;
}

const PinyinDetector& planningDetector() {
    static const PinyinDetector detector(
        {QStringLiteral("world"), QStringLiteral("friend"), QStringLiteral("my"), QStringLiteral("said"),
         QStringLiteral("is"), QStringLiteral("great"), QStringLiteral("i"), QStringLiteral("love"),
         QStringLiteral("see"), QStringLiteral("practice"), QStringLiteral("every"),
         QStringLiteral("morning")},
        QStringLiteral("/nonexistent/planning-word-list"));
    return detector;
}

QString readGolden(const QString& name) {
    QFile file(goldenPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool matchesGolden(const QString& name, const QString& actual) {
    if (qEnvironmentVariableIntValue("QUILL_UPDATE_GOLDEN") == 1) {
        QFile file(goldenPath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(actual.toUtf8());
    }
    return readGolden(name) == actual;
}

} // namespace quill::test
