/*
 * Pins down the exact bytes the JSON writer produces, the documents the reader accepts or rejects,
 * and how ObjectReader turns typed lookups into values or one error message. Writer tests mostly
 * compare through a helper that reports refusals, and one test sends written output back through
 * the parser. The ObjectReader tests share a fixture document; since a reader keeps its first
 * failure, tests of separate errors each need a new reader.
 */
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace quill::json {
namespace {

using namespace Qt::StringLiterals;

// A refusal is reported here with the writer's own message, and an empty array is returned so that
// the caller's comparison can still run.
QByteArray written(const QJsonValue& v, JsonWriteOptions options = {}) {
    const auto r = writeJson(v, options);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().toStdString());
    return r.ok() ? r.value() : QByteArray();
}

// Keys are given out of order at both levels, so the nested object has to be sorted too, while
// array elements keep their order. "A" (0x41) comes before "a" (0x61), and "a" before its
// extension "aa".
TEST(JsonWriter, SortsKeysByScalarValueAndWritesCompactly) {
    const QJsonObject nested{{u"y"_s, 1}, {u"x"_s, u"/"_s}};
    // The last two keys tell the orders apart: in UTF-16, U+1F600 begins with the unit 0xD83D,
    // which is below 0xFF01, so sorting by unit would put it first.
    const QJsonObject obj{{u"b"_s, QJsonArray{3, 0.1, true, QJsonValue(), u"x"_s}},
                          {u"a"_s, 2},
                          {u"\U0001F600"_s, -1.5},
                          {u"\uFF01"_s, nested},
                          {u"aa"_s, QJsonObject()},
                          {u"A"_s, QJsonArray()}};
    // U+FF01 sorts before U+1F600 by scalar value (not by UTF-16 unit).
    EXPECT_EQ(written(obj), QByteArray("{\"A\":[],\"a\":2,\"aa\":{},\"b\":[3,0.1,true,null,\"x\"],"
                                       "\"\xEF\xBC\x81\":{\"x\":\"/\",\"y\":1},\"\xF0\x9F\x98\x80\":-1.5}"));
}

// The option covers keys as well as values. Both spellings mean the same string in JSON, so only
// the bytes differ.
TEST(JsonWriter, EscapesSlashOnlyWhenAsked) {
    const QJsonObject obj{{u"a/b"_s, u"https://x/"_s}};
    EXPECT_EQ(written(obj), QByteArray(R"({"a/b":"https://x/"})"));
    EXPECT_EQ(written(obj, {.escapeSlash = true}), QByteArray(R"({"a\/b":"https:\/\/x\/"})"));
}

TEST(JsonWriter, EscapesControlsAndWritesUtf8) {
    const QString s = u"q\"b\\n\n\t\r\b\f\u0001\u001f\u007f é中\U0001F600"_s;
    EXPECT_EQ(
        written(s),
        QByteArray("\"q\\\"b\\\\n\\n\\t\\r\\b\\f\\u0001\\u001f\x7f \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\""));
}

// A whole double has no fraction or exponent here, even 1e20, which is beyond qint64.
// 9007199254740993 is 2^53 + 1, which a double cannot hold, so it comes out right only if integers
// are never passed through double.
TEST(JsonWriter, WritesNumbers) {
    const struct {
        QJsonValue value;
        const char* bytes;
    } cases[] = {
        {3.0, "3"},
        {-0.5, "-0.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e20, "100000000000000000000"},
        {-2.5e-8, "-2.5e-08"},
        {5e-324, "5e-324"},
        {qint64(9007199254740993), "9007199254740993"},
        {std::numeric_limits<qint64>::max(), "9223372036854775807"},
        {std::numeric_limits<qint64>::min(), "-9223372036854775808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(c.value), QByteArray(c.bytes));
}

TEST(JsonWriter, ReportsInvalidInput) {
    // 0xDC00 is the second half of a surrogate pair with no first half, so the string has no valid
    // UTF-8 form. It is tried below both as a value and as a key.
    QString lone = u"a"_s;
    lone.append(QChar(0xDC00));
    const QJsonValue cases[] = {
        std::nan(""),
        QJsonArray{1, std::numeric_limits<double>::infinity()},
        QJsonObject{{u"k"_s, -std::numeric_limits<double>::infinity()}},
        lone,
        QJsonObject{{lone, 1}},
        QJsonValue(QJsonValue::Undefined),
    };
    for (const auto& v : cases) {
        const auto r = writeJson(v);
        ASSERT_FALSE(r.ok());
        EXPECT_FALSE(r.error().isEmpty());
    }
    // The message names where the bad value sits, here the member "k", so that it can be found in
    // a larger document.
    EXPECT_TRUE(writeJson(QJsonObject{{u"k"_s, std::nan("")}}).error().contains(u".k"_s));
}

// Unlike writeJson, which refuses a lone surrogate, quoteJsonString returns bytes directly and
// puts U+FFFD (EF BF BD) in its place.
TEST(JsonWriter, QuotesStringsReplacingLoneSurrogates) {
    QString s = u"a/"_s;
    s.append(QChar(0xD800));
    s.append(u"b"_s);
    // The literal is split before "b" because b is a hexadecimal digit: written together, \xBDb
    // would be read as one escape.
    EXPECT_EQ(quoteJsonString(s), QByteArray("\"a/\xEF\xBF\xBD"
                                             "b\""));
    EXPECT_EQ(quoteJsonString(u"a/"_s, true), QByteArray("\"a\\/\""));
}

TEST(JsonWriter, OutputParsesBackToTheSameValue) {
    const QJsonObject obj{{u"s"_s, u"中/\n\"x\""_s},
                          {u"n"_s, QJsonArray{0.25, -7, 1e300, QJsonValue()}},
                          {u"o"_s, QJsonObject{{u"t"_s, false}}}};
    // Slashes are escaped here so that the reader also has to turn \/ back into a plain slash.
    const auto back = parseJson(written(obj, {.escapeSlash = true}));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, QJsonValue(obj));
}

TEST(JsonReader, RejectsInvalidDocuments) {
    // In the ordinary literals, \t, \n and \xFF reach the parser as raw bytes: control characters
    // inside a string, and a byte that is never valid UTF-8. The raw literals keep their
    // backslashes, so there the parser sees the escape itself; the last one ends right after a
    // backslash.
    const QByteArray cases[] = {
        "",
        " ",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "01",
        "NaN",
        "'a'",
        "[1] x",
        "1 2",
        "]",
        "1],[2",
        "tru",
        "{a:1}",
        "{\"a\" 1}",
        "\"a\tb\"",
        "[\"\n\"]",
        "\"\xFF\"",
        "[1]]",
        // Escapes JSON does not define, and \u without four hexadecimal digits.
        R"("\x41")",
        R"("\a")",
        R"("\')",
        R"("\u12")",
        R"("\u12G4")",
        R"("\)",
    };
    for (const auto& bytes : cases)
        EXPECT_FALSE(parseJson(bytes)) << bytes.toStdString();
}

TEST(JsonWriter, RefusesAValueNestedTooDeeplyInsteadOfExhaustingTheStack) {
    QJsonValue value(1);
    // Each pass wraps the previous value in one more array, giving 10,000 levels, a depth the
    // writer must turn into an error.
    for (int i = 0; i < 10'000; ++i)
        value = QJsonArray{value};
    const auto written = writeJson(value);
    ASSERT_FALSE(written.ok());
    EXPECT_TRUE(written.error().contains(u"nested"_s)) << written.error().toStdString();

    // Ordinary depth has to keep working: 100 nested objects are accepted. The exact limit is left
    // open between the two depths.
    QJsonValue shallow(1);
    for (int i = 0; i < 100; ++i)
        shallow = QJsonObject{{u"a"_s, shallow}};
    EXPECT_TRUE(writeJson(shallow).ok());
}

TEST(JsonReader, AcceptsEveryEscapeJsonDefines) {
    EXPECT_EQ(parseJson(R"("\"\\\/\b\f\n\r\t\u0041\u00e9")"), QJsonValue(u"\"\\/\b\f\n\r\tA\u00e9"_s));
}

TEST(JsonReader, AcceptsAnyTopLevelValue) {
    EXPECT_EQ(parseJson("123"), QJsonValue(123));
    EXPECT_EQ(parseJson(" \"x\" \n"), QJsonValue(u"x"_s));
    // A parsed null is a present result holding Null, which differs from the empty result of a
    // failed parse.
    EXPECT_EQ(parseJson("null"), QJsonValue(QJsonValue::Null));
    EXPECT_EQ(parseJson("true"), QJsonValue(true));
    // The escaped quote, the bracket and the escaped backslash are all inside the string, so none
    // of them may end the string or the array early.
    EXPECT_EQ(parseJson(R"(["a\tb\"]\\"])"), QJsonValue(QJsonArray{u"a\tb\"]\\"_s}));
    // The leading EF BB BF is a UTF-8 byte order mark, which the reader skips.
    EXPECT_EQ(parseJson("\xEF\xBB\xBF{\"a\":1}"), QJsonValue(QJsonObject{{u"a"_s, 1}}));
    EXPECT_TRUE(parseJsonObject("{}"));
    EXPECT_FALSE(parseJsonObject("[1]"));
}

TEST(JsonReader, AsInteger) {
    EXPECT_EQ(asInteger(QJsonValue(3.0)), 3);
    // Both limits are exact as doubles: -2^63 is the lowest qint64 and is accepted, while 2^63 is
    // one more than the highest and is refused. Fractions are not rounded, and strings and
    // booleans are not converted.
    EXPECT_EQ(asInteger(QJsonValue(-9.223372036854775808e18)), std::numeric_limits<qint64>::min());
    EXPECT_FALSE(asInteger(QJsonValue(9.223372036854775808e18)));
    EXPECT_FALSE(asInteger(QJsonValue(2.5)));
    EXPECT_FALSE(asInteger(QJsonValue(u"3"_s)));
    EXPECT_FALSE(asInteger(QJsonValue(true)));
}

// GoogleTest builds a new fixture for each test, so a failure kept by the reader in one test does
// not reach the next.
class ObjectReaderTest : public ::testing::Test {
protected:
    // "big" is 1e19, above the qint64 maximum of about 9.22e18, and "neg" is exactly the minimum,
    // so the two sit on either side of what an integer read accepts.
    ObjectReader reader{*parseJsonObject(R"({"s":"x","b":true,"i":3,"f":2.5,"big":1e19,
        "neg":-9223372036854775808,"o":{"k":1},"a":[1],"sa":["x","y"],"mixed":["x",1],"n":null,"extra":0})")};
};

TEST_F(ObjectReaderTest, ReadsPresentValuesOfTheRightType) {
    EXPECT_EQ(reader.requiredString(u"s"_s), u"x"_s);
    EXPECT_TRUE(reader.requiredBool(u"b"_s));
    EXPECT_EQ(reader.requiredInt(u"i"_s), 3);
    EXPECT_EQ(reader.optionalInt(u"neg"_s), std::numeric_limits<qint64>::min());
    EXPECT_EQ(reader.requiredDouble(u"f"_s), 2.5);
    // An integer is also acceptable where a double is asked for; the reverse is refused for 2.5 in
    // the next test.
    EXPECT_EQ(reader.requiredDouble(u"i"_s), 3.0);
    EXPECT_EQ(reader.requiredObject(u"o"_s).value(u"k"_s), QJsonValue(1));
    EXPECT_EQ(reader.requiredArray(u"a"_s).size(), 1);
    EXPECT_EQ(reader.requiredStringArray(u"sa"_s), (QStringList{u"x"_s, u"y"_s}));
    // Null and absent optional keys are both absent, and not failures.
    EXPECT_FALSE(reader.optionalString(u"n"_s));
    EXPECT_FALSE(reader.optionalBool(u"missing"_s));
    EXPECT_FALSE(reader.has(u"n"_s));
    EXPECT_TRUE(reader.has(u"extra"_s));
    // Failures are kept, so this one check covers all the reads above it.
    EXPECT_TRUE(reader.ok()) << reader.error().toStdString();
}

TEST_F(ObjectReaderTest, FailsOnMissingOrMistypedKeys) {
    // A required key holding null counts as missing, not as mistyped. Optional reads forgive only
    // absence: an optional string that finds the number 3 fails like a required one.
    const struct {
        std::function<void(ObjectReader&)> read;
        QString error;
    } cases[] = {
        {[](ObjectReader& r) { (void)r.requiredString(u"missing"_s); }, uR"(missing key "missing")"_s},
        {[](ObjectReader& r) { (void)r.requiredString(u"n"_s); }, uR"(missing key "n")"_s},
        {[](ObjectReader& r) { (void)r.requiredString(u"i"_s); }, uR"(key "i" is not a string)"_s},
        {[](ObjectReader& r) { (void)r.optionalString(u"i"_s); }, uR"(key "i" is not a string)"_s},
        {[](ObjectReader& r) { (void)r.requiredBool(u"i"_s); }, uR"(key "i" is not a boolean)"_s},
        {[](ObjectReader& r) { (void)r.requiredInt(u"f"_s); }, uR"(key "f" is not an integer)"_s},
        {[](ObjectReader& r) { (void)r.optionalInt(u"big"_s); }, uR"(key "big" is not an integer)"_s},
        {[](ObjectReader& r) { (void)r.requiredDouble(u"s"_s); }, uR"(key "s" is not a number)"_s},
        {[](ObjectReader& r) { (void)r.requiredObject(u"a"_s); }, uR"(key "a" is not an object)"_s},
        {[](ObjectReader& r) { (void)r.optionalArray(u"o"_s); }, uR"(key "o" is not an array)"_s},
        {[](ObjectReader& r) { (void)r.requiredStringArray(u"mixed"_s); },
         uR"(key "mixed" is not an array of strings)"_s},
    };
    for (const auto& c : cases) {
        // Each case starts from a new reader over the same object; with a shared one, the first
        // case's message would hide those that follow.
        ObjectReader r(reader.object());
        c.read(r);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST_F(ObjectReaderTest, KeepsTheFirstFailure) {
    EXPECT_FALSE(reader.optionalString(u"i"_s));
    // A failed required read still returns, here with 0, so a caller can read several keys and
    // check ok() once at the end.
    EXPECT_EQ(reader.requiredInt(u"missing"_s), 0);
    reader.fail(u"unknown kind"_s);
    EXPECT_EQ(reader.error(), uR"(key "i" is not a string)"_s);

    // An empty object is no failure in itself, so with nothing recorded earlier the message given
    // to fail() is the one kept.
    ObjectReader fresh(QJsonObject{});
    fresh.fail(u"unknown kind"_s);
    EXPECT_EQ(fresh.error(), u"unknown kind"_s);
}

} // namespace
} // namespace quill::json
