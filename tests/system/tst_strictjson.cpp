/*
 * Tests a JSON reader and writer that turn documents into records and back without silent
 * conversions. The records Probe, Item and WireRow name their keys in fromJson, the first two also
 * in writeJson, and a failed read throws JsonReadError with a path such as $[0].items[1].count.
 * Many documents are built from single-quoted text by jsonText, and probeWith overrides one member
 * of a valid record, so a row shows just the value it is about. The cases cover key conversion,
 * type and range errors, malformed text and round trips, where what is written must read back
 * equal.
 */
#include "JsonReadError.h"
#include "SnakeCaseKeys.h"
#include "StrictJsonReader.h"
#include "StrictJsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tunora;

namespace {

struct Item {
    qint64 count = 0;
    std::optional<double> weight;

    // Keys are given as text, so each name here has to agree with the one in writeJson, or a
    // written record does not read back.
    static Item fromJson(const StrictJsonReader &json)
    {
        return Item{.count = json.required<qint64>("count"), .weight = json.optional<double>("weight")};
    }
    void writeJson(StrictJsonWriter &json) const
    {
        json.field("count", count);
        json.field("weight", weight);
    }
    friend bool operator==(const Item &, const Item &) = default;
};

// One field of every kind the records use.
struct Probe {
    QString text;
    std::optional<QString> note;
    qint64 count = 0;
    double number = 0;
    bool flag = false;
    std::optional<QUrl> link;
    std::optional<Item> item;
    QList<Item> items;
    QStringList tags;

    // A field added to the record has to be read here and written in writeJson. Left out of
    // either, it comes back with its default, and the round trip notices that only in a row that
    // sets the field.
    static Probe fromJson(const StrictJsonReader &json)
    {
        return Probe{
            .text = json.required<QString>("text"),
            .note = json.optional<QString>("note"),
            .count = json.required<qint64>("count"),
            .number = json.required<double>("number"),
            .flag = json.required<bool>("flag"),
            .link = json.optional<QUrl>("link"),
            .item = json.optional<Item>("item"),
            .items = json.required<QList<Item>>("items"),
            .tags = json.required<QStringList>("tags"),
        };
    }
    void writeJson(StrictJsonWriter &json) const
    {
        json.field("text", text);
        json.field("note", note);
        json.field("count", count);
        json.field("number", number);
        json.field("flag", flag);
        json.field("link", link);
        json.field("item", item);
        json.field("items", items);
        json.field("tags", tags);
    }
    // Compares member by member, doubles exactly. NaN is unequal to itself, so the round-trip rows
    // must not hold one.
    friend bool operator==(const Probe &, const Probe &) = default;
};

// A wire row: the same record code reads snake_case keys when the reader converts them.
struct WireRow {
    QString artistId;
    std::optional<double> previewStartSeconds;
    qint64 playCount = 0;
    // Kept as free-form JSON: the reader's key conversion stops at this member and does not reach
    // into it.
    std::optional<QJsonValue> content;

    // An absent playCount and one that is null both come back as no value, and value_or turns that
    // into 0.
    static WireRow fromJson(const StrictJsonReader &json)
    {
        return WireRow{
            .artistId = json.required<QString>("artistId"),
            .previewStartSeconds = json.optional<double>("previewStartSeconds"),
            .playCount = json.optional<qint64>("playCount").value_or(0),
            .content = json.optional<QJsonValue>("content"),
        };
    }
};

// JSON written with single quotes, so that test texts need no escaped double quotes.
QByteArray jsonText(const char *text)
{
    // Replaces single quotes throughout, also escaped ones: \'q\' becomes \"q\", a quoted letter
    // inside a JSON string. An apostrophe therefore cannot appear in such a text.
    return QByteArray(text).replace('\'', '"');
}

const QByteArray validProbe = jsonText("{'text':'t','count':1,'number':2.5,'flag':true,'items':[],'tags':[]}");

// Cuts the closing brace and appends the member, so that with 'text':null the record ends in
// ,"text":null}. The key then stands twice and the later one counts, which is how a valid record
// gets one bad value.
QByteArray probeWith(const QByteArray &member)
{
    QByteArray json = validProbe;
    json.chop(1);
    return json + ',' + member + '}';
}

// Gives the error's path, or a text that no path can equal, since paths begin with $. Reading a
// list of records makes the path show the index too, as in $[0].count.
QString readFailure(const QByteArray &json, JsonKeyStyle style = JsonKeyStyle::exact)
{
    try {
        StrictJsonReader::read<QList<Probe>>(json, style);
    } catch (const JsonReadError &error) {
        return error.path();
    }
    return QStringLiteral("(read)");
}

} // namespace

// Lets addColumn and QFETCH carry these types; the macro has to stand outside namespaces and
// before the first such use.
Q_DECLARE_METATYPE(Probe)
Q_DECLARE_METATYPE(Item)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(tunora::JsonKeyStyle)

class TestStrictJson : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void snakeCaseKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // With two or more pieces, the first is lower-cased and the later ones are joined with a
        // capital first letter. A key with a single piece is kept unchanged, which is why
        // topResults keeps its capital. Underscores at either end survive, while empty pieces
        // inside vanish, so a__b gives aB.
        QTest::addRow("two words") << "artist_id" << "artistId";
        QTest::addRow("three words") << "preview_start_seconds" << "previewStartSeconds";
        QTest::addRow("no underscore") << "topResults" << "topResults";
        QTest::addRow("leading underscore, one word") << "_private" << "_private";
        QTest::addRow("leading underscore, two words") << "_leading_word" << "_leadingWord";
        QTest::addRow("trailing underscore, one word") << "trailing_" << "trailing_";
        QTest::addRow("trailing underscore, two words") << "trailing_word_" << "trailingWord_";
        QTest::addRow("double underscore inside") << "a__b" << "aB";
        QTest::addRow("underscores around one word") << "__x__" << "__x__";
        QTest::addRow("underscores around two words") << "__snake_case__" << "__snakeCase__";
        // camelCase becomes Camelcase: a later piece is lower-cased as a whole, apart from its
        // first letter.
        QTest::addRow("later pieces lower-cased") << "already_camelCase" << "alreadyCamelcase";
        QTest::addRow("first piece lower-cased") << "ARTIST_ID" << "artistId";
        QTest::addRow("one-letter pieces") << "a_b_c" << "aBC";
        QTest::addRow("piece starting with a digit") << "track_1st_take" << "track1stTake";
        QTest::addRow("non-ASCII letters") << u"\u00e4rger_\u00fcber"_qs << u"\u00e4rger\u00dcber"_qs;
        QTest::addRow("empty") << "" << "";
        QTest::addRow("only underscores") << "___" << "___";
    }

    void snakeCaseKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(SnakeCaseKeys::toCamelCase(key), expected);
    }

    void readsEveryKindOfField()
    {
        // The count 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992,
        // so it shows that integers do not pass through one. The number 30 has no fraction yet
        // fills a double, and the unknown member is skipped with all it contains.
        const auto probe = StrictJsonReader::read<Probe>(
            jsonText("{'text':'caf\\u00e9 \\ud83c\\udfb5 \\'q\\'','note':null,'count':9007199254740993,'number':30,"
                 "'flag':false,'link':'https://res.example.org/a%20b.jpg?w=1','item':{'count':-9223372036854775808},"
                 "'items':[{'count':1,'weight':0.5},{'count':2}],'tags':['a','b'],'ignored':{'deep':[1,{}]}}"));
        QCOMPARE(probe.text, u"caf\u00e9 \U0001f3b5 \"q\""_qs);
        QVERIFY(!probe.note);
        QCOMPARE(probe.count, Q_INT64_C(9007199254740993));
        QCOMPARE(probe.number, 30.0);
        QCOMPARE(probe.flag, false);
        QCOMPARE(probe.link, QUrl("https://res.example.org/a%20b.jpg?w=1"));
        // The smallest 64-bit integer has no positive counterpart, so reading its digits first and
        // negating afterwards would overflow.
        QCOMPARE(probe.item->count, std::numeric_limits<qint64>::min());
        QCOMPARE(probe.items, (QList<Item>{{1, 0.5}, {2, std::nullopt}}));
        QCOMPARE(probe.tags, (QStringList{"a", "b"}));
    }

    // The text of a value that fails, and the path the error names.
    void strictReadingFails_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::addRow("required key missing") << jsonText("[{'count':1,'number':2,'flag':true,'items':[],'tags':[]}]") << "$[0].text";
        // For a required key null fails just like a missing key; for an optional one, such as
        // note, it means absent.
        QTest::addRow("required key null") << '[' + probeWith(jsonText("'text':null")) + ']' << "$[0].text";
        QTest::addRow("string where an integer is expected") << '[' + probeWith(jsonText("'count':'1'")) + ']' << "$[0].count";
        QTest::addRow("string where a number is expected") << '[' + probeWith(jsonText("'number':'2.5'")) + ']' << "$[0].number";
        QTest::addRow("number where a string is expected") << '[' + probeWith(jsonText("'text':5")) + ']' << "$[0].text";
        QTest::addRow("string where a bool is expected") << '[' + probeWith(jsonText("'flag':'true'")) + ']' << "$[0].flag";
        QTest::addRow("number where a bool is expected") << '[' + probeWith(jsonText("'flag':1")) + ']' << "$[0].flag";
        QTest::addRow("fraction where an integer is expected") << '[' + probeWith(jsonText("'count':12.5")) + ']' << "$[0].count";
        // 1.25e1 is 12.5 and is refused; whole values in the same notation are accepted, as
        // wholeNumbersReadAsIntegers shows.
        QTest::addRow("exponent with a fraction") << '[' + probeWith(jsonText("'count':1.25e1")) + ']' << "$[0].count";
        // One more than the largest 64-bit value, 9223372036854775807. The 1e19 in the next row is
        // whole too, but also past it.
        QTest::addRow("integer beyond 64 bits") << '[' + probeWith(jsonText("'count':9223372036854775808")) + ']' << "$[0].count";
        QTest::addRow("whole number beyond 64 bits") << '[' + probeWith(jsonText("'count':1e19")) + ']' << "$[0].count";
        QTest::addRow("number beyond a double") << '[' + probeWith(jsonText("'number':1e400")) + ']' << "$[0].number";
        // As a double, 1e-400 would become zero; the reader reports it instead of losing the
        // value.
        QTest::addRow("number too small for a double") << '[' + probeWith(jsonText("'number':1e-400")) + ']' << "$[0].number";
        // The link is optional, but a value that is present must be an absolute, well-formed
        // address. A bad one fails the read instead of counting as absent.
        QTest::addRow("URL with a space") << '[' + probeWith(jsonText("'link':'https://example.org/a b'")) + ']' << "$[0].link";
        QTest::addRow("relative URL") << '[' + probeWith(jsonText("'link':'covers/a.jpg'")) + ']' << "$[0].link";
        QTest::addRow("empty URL") << '[' + probeWith(jsonText("'link':''")) + ']' << "$[0].link";
        QTest::addRow("number where a URL is expected") << '[' + probeWith(jsonText("'link':3")) + ']' << "$[0].link";
        QTest::addRow("list where an object is expected") << '[' + probeWith(jsonText("'item':[]")) + ']' << "$[0].item";
        QTest::addRow("object where a list is expected") << '[' + probeWith(jsonText("'items':{}")) + ']' << "$[0].items";
        QTest::addRow("null element in a list") << '[' + probeWith(jsonText("'tags':['a',null]")) + ']' << "$[0].tags[1]";
        QTest::addRow("bad nested element") << '[' + probeWith(jsonText("'items':[{'count':1},{'count':1.5}]")) + ']' << "$[0].items[1].count";
        QTest::addRow("second record of three bad")
            << '[' + validProbe + ',' + probeWith(jsonText("'count':12.5")) + ',' + validProbe + ']' << "$[1].count";
        QTest::addRow("object where the list is expected") << validProbe << "$";
        QTest::addRow("snake_case key read exactly") << jsonText("[{'text':'t','count':1,'number':2,'flag':true,'items':[],'tag_s':[]}]") << "$[0].tags";
    }

    void strictReadingFails()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        QCOMPARE(readFailure(json), path);
    }

    void wholeNumbersReadAsIntegers_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<qint64>("expected");
        QTest::addRow("beyond a double's exact range") << QByteArray("9007199254740993") << Q_INT64_C(9007199254740993);
        // Through a double this would round up to 2^63, one past the range.
        QTest::addRow("largest") << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
        QTest::addRow("negative zero") << QByteArray("-0") << Q_INT64_C(0);
        // What counts is the value and not the spelling: 12.0 is 12, 1e3 is 1000 and 1500e-2 is
        // 15.
        QTest::addRow("whole value with a fraction part") << QByteArray("12.0") << Q_INT64_C(12);
        QTest::addRow("exponent") << QByteArray("1e3") << Q_INT64_C(1000);
        QTest::addRow("negative exponent, whole value") << QByteArray("1500e-2") << Q_INT64_C(15);
    }

    void wholeNumbersReadAsIntegers()
    {
        QFETCH(QByteArray, number);
        QFETCH(qint64, expected);
        QCOMPARE(StrictJsonReader::read<Probe>(probeWith("\"count\":" + number)).count, expected);
    }

    void malformedDocumentsFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addRow("empty") << QByteArray("");
        QTest::addRow("only white space") << QByteArray(" \n ");
        QTest::addRow("unclosed object") << jsonText("{'text':'t'");
        QTest::addRow("unclosed list") << QByteArray("[1,2");
        QTest::addRow("trailing comma in a list") << QByteArray("[1,]");
        QTest::addRow("trailing comma in an object") << jsonText("{'a':1,}");
        QTest::addRow("leading zero") << QByteArray("[01]");
        QTest::addRow("bare fraction point") << QByteArray("[1.]");
        QTest::addRow("no integer part") << QByteArray("[.5]");
        QTest::addRow("plus sign") << QByteArray("[+1]");
        QTest::addRow("lone minus") << QByteArray("[-]");
        QTest::addRow("empty exponent") << QByteArray("[1e]");
        QTest::addRow("NaN") << QByteArray("[NaN]");
        QTest::addRow("Infinity") << QByteArray("[Infinity]");
        QTest::addRow("single quotes") << QByteArray("['a']");
        QTest::addRow("unquoted key") << QByteArray("{a:1}");
        QTest::addRow("missing colon") << jsonText("{'a' 1}");
        QTest::addRow("missing comma") << jsonText("['a' 'b']");
        QTest::addRow("second document") << QByteArray("[1] [2]");
        QTest::addRow("comment") << QByteArray("/* c */ []");
        // The mark is refused before a document, while the same character inside a string is kept,
        // as byteOrderMarkInStringsIsKept shows.
        QTest::addRow("byte order mark") << QByteArray("\xef\xbb\xbf[]");
        QTest::addRow("truncated literal") << QByteArray("[tru]");
        QTest::addRow("literal in capitals") << QByteArray("[NULL]");
        QTest::addRow("raw control character in a string") << QByteArray("[\"a\x01\"]");
        QTest::addRow("raw line break in a string") << QByteArray("[\"a\nb\"]");
        QTest::addRow("unknown escape") << jsonText("['\\x41']");
        QTest::addRow("short unicode escape") << jsonText("['\\u12G4']");
        QTest::addRow("unterminated string") << jsonText("['abc");
        QTest::addRow("invalid UTF-8 byte") << QByteArray("[\"\xff\"]");
        QTest::addRow("truncated UTF-8 sequence") << QByteArray("[\"\xc3\"]");
        // C0 AF is a two-byte spelling of the slash, ED A0 80 encodes U+D800 and F4 90 80 80
        // encodes U+110000; UTF-8 permits none of them.
        QTest::addRow("overlong UTF-8") << QByteArray("[\"\xc0\xaf\"]");
        QTest::addRow("UTF-8 encoded surrogate") << QByteArray("[\"\xed\xa0\x80\"]");
        QTest::addRow("beyond U+10FFFF") << QByteArray("[\"\xf4\x90\x80\x80\"]");
        // 600 levels are refused here and 500 are read in wellFormedDocumentsMatchQt, so the limit
        // lies between the two.
        QTest::addRow("nested too deeply") << QByteArray(600, '[') + QByteArray(600, ']');
    }

    void malformedDocumentsFail()
    {
        QFETCH(QByteArray, json);
        try {
            // QJsonValue takes JSON of whatever kind, so an error can only come from the syntax
            // and not from a type that does not fit.
            StrictJsonReader::read<QJsonValue>(json);
            QFAIL("a malformed document was read");
        } catch (const JsonReadError &error) {
            // A syntax error concerns the document as a whole, so its path is the root; the place
            // is given in the reason, as a byte position.
            QCOMPARE(error.path(), u"$"_qs);
            QVERIFY2(error.reason().startsWith(u"not JSON at byte"), qPrintable(error.reason()));
        }
    }

    void wellFormedDocumentsMatchQt_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addRow("white space everywhere") << QByteArray(" \t\r\n{ \"a\" : [ 1 , 2 ] , \"b\" : { } } \n");
        QTest::addRow("literals") << QByteArray("[true,false,null]");
        QTest::addRow("numbers") << QByteArray("[0,-0,1.5,-2.5e-3,1E+2,123456789012]");
        QTest::addRow("escapes") << QByteArray("[\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\\ud83c\\udfb5\"]");
        QTest::addRow("raw UTF-8") << QByteArray("[\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\"]");
        QTest::addRow("empty containers") << jsonText("{'a':[],'b':{},'c':[[]]}");
        QTest::addRow("deep but allowed") << QByteArray(500, '[') + QByteArray(500, ']');
    }

    // Free-form values come out as Qt itself parses them.
    void wellFormedDocumentsMatchQt()
    {
        QFETCH(QByteArray, json);
        const QJsonValue value = StrictJsonReader::read<QJsonValue>(json);
        const QJsonDocument qt = QJsonDocument::fromJson(json);
        // A QJsonDocument is compared as a list or an object, so a new row needs one of the two at
        // its top level.
        QCOMPARE(value, qt.isArray() ? QJsonValue(qt.array()) : QJsonValue(qt.object()));
    }

    // An escaped half of a surrogate pair is correct JSON syntax and reads as U+FFFD, whereas the
    // same half as raw UTF-8 bytes makes the document malformed.
    void escapedLoneSurrogateBecomesReplacementCharacter()
    {
        QCOMPARE(StrictJsonReader::read<QStringList>(jsonText("['a\\ud800b','\\udc00']")),
                 (QStringList{u"a\ufffdb"_qs, u"\ufffd"_qs}));
    }

    void keyLookup_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("count");
        QTest::addRow("later of two equal keys") << jsonText("{'count':1,'count':2}") << Q_INT64_C(2);
        QTest::addRow("escaped key") << jsonText("{'\\u0063ount':3}") << Q_INT64_C(3);
        QTest::addRow("keys differing in case") << jsonText("{'Count':1,'count':4,'COUNT':5}") << Q_INT64_C(4);
        // The wanted key comes after two thousand others and before one more, so it is neither the
        // first nor the last in the object.
        QByteArray many = "{";
        for (int i = 0; i < 2000; ++i)
            many += "\"key" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ',';
        QTest::addRow("among two thousand keys") << many + jsonText("'count':6,'z':0}") << Q_INT64_C(6);
    }

    void keyLookup()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, count);
        QCOMPARE(StrictJsonReader::read<Item>(json).count, count);
    }

    void snakeCaseStyleConvertsKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("artistId");
        QTest::addColumn<std::optional<double>>("previewStart");
        QTest::addColumn<qint64>("playCount");
        QTest::addRow("snake_case keys") << jsonText("{'artist_id':'a1','preview_start_seconds':30,'play_count':7}")
                                         << "a1" << std::optional(30.0) << Q_INT64_C(7);
        // A key without underscores passes the conversion unchanged, so field names work in this
        // style as well. The missing play count becomes 0.
        QTest::addRow("keys written like the fields") << jsonText("{'artistId':'a2','previewStartSeconds':1.5}")
                                                      << "a2" << std::optional(1.5) << Q_INT64_C(0);
        QTest::addRow("capitals lower-cased") << jsonText("{'ARTIST_ID':'a3','play_count':null}")
                                              << "a3" << std::optional<double>() << Q_INT64_C(0);
        QTest::addRow("escaped underscore") << jsonText("{'artist\\u005fid':'a4'}") << "a4" << std::optional<double>() << Q_INT64_C(0);
        // Both keys end up as artistId, and the later one wins just as with two equal keys.
        QTest::addRow("later of two keys naming one field")
            << jsonText("{'artist_id':'old','artistId':'new'}") << "new" << std::optional<double>() << Q_INT64_C(0);
    }

    void snakeCaseStyleConvertsKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, artistId);
        QFETCH(std::optional<double>, previewStart);
        QFETCH(qint64, playCount);
        const auto row = StrictJsonReader::read<WireRow>(json, JsonKeyStyle::snakeCase);
        QCOMPARE(row.artistId, artistId);
        QCOMPARE(row.previewStartSeconds, previewStart);
        QCOMPARE(row.playCount, playCount);
    }

    void snakeCaseStyleLeavesFreeFormMembersAlone()
    {
        const auto row = StrictJsonReader::read<WireRow>(
            jsonText("{'artist_id':'a','content':{'timing':{'line_index':0,'startMs':1000}}}"), JsonKeyStyle::snakeCase);
        // line_index would have become lineIndex if the conversion reached into the member.
        QCOMPARE(row.content->toObject().value("timing").toObject(),
                 (QJsonObject{{"line_index", 0}, {"startMs", 1000}}));
    }

    void exactStyleDoesNotConvert()
    {
        try {
            StrictJsonReader::read<WireRow>(jsonText("{'artist_id':'a'}"));
            QFAIL("a snake_case key matched without conversion");
        } catch (const JsonReadError &error) {
            QCOMPARE(error.path(), u"$.artistId"_qs);
        }
    }

    void writtenThenReadEqualsTheOriginal_data()
    {
        QTest::addColumn<Probe>("probe");
        QTest::addRow("every optional absent") << Probe{.text = "t", .count = 1, .number = 0.1};
        // An empty note is a value of its own and must not come back as absent. The weight 5e-324
        // is the smallest positive double, which the refusal of numbers too small must still let
        // through, and the first item's count does not fit a double exactly.
        QTest::addRow("every field present")
            << Probe{.text = u"line\nbreak \"quoted\" back\\slash tab\t \u0001 caf\u00e9 \U0001f3b5"_qs,
                     .note = "",
                     .count = std::numeric_limits<qint64>::min(),
                     .number = 1e300,
                     .flag = true,
                     .link = QUrl("https://example.org/caf%C3%A9?q=a%2Bb#top"),
                     .item = Item{.count = std::numeric_limits<qint64>::max(), .weight = 5e-324},
                     .items = {{.count = 9007199254740993}, {.count = -1, .weight = -2.5}},
                     .tags = {"", "x"}};
        // 0.30000000000000004 needs all its 17 digits: written with fewer it would read back as
        // 0.3. The weight 1e21 is whole but beyond 64 bits, which is no obstacle for a double.
        QTest::addRow("awkward numbers") << Probe{.text = "n", .count = 0, .number = 0.30000000000000004,
                                                  .items = {{.weight = 1e21}, {.weight = 123456.789}, {.weight = 1e-7}}};
        QTest::addRow("non-ASCII URL") << Probe{.text = "u", .link = QUrl(u"https://example.org/\u00e9t\u00e9"_qs)};
    }

    void writtenThenReadEqualsTheOriginal()
    {
        QFETCH(Probe, probe);
        const QByteArray json = StrictJsonWriter::write(probe);
        QCOMPARE(StrictJsonReader::read<Probe>(json), probe);
        QVERIFY2(QJsonDocument::fromJson(json).isObject(), json.constData()); // plain JSON for any reader
    }

    // U+FEFF is text wherever it stands in a string; QString::fromUtf8 would drop it at the start of
    // what it converts (a string's start, or the run after an escape).
    void byteOrderMarkInStringsIsKept_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::addRow("escaped, at the start") << jsonText("['\\ufeffX']") << u"\ufeffX"_qs;
        QTest::addRow("as bytes, at the start") << QByteArray("[\"\xef\xbb\xbfX\"]") << u"\ufeffX"_qs;
        QTest::addRow("as bytes, right after an escape") << QByteArray("[\"a\\n\xef\xbb\xbf\"]") << u"a\n\ufeff"_qs;
        QTest::addRow("escaped, after an escape") << jsonText("['\\t\\ufeff']") << u"\t\ufeff"_qs;
        QTest::addRow("alone") << jsonText("['\\ufeff']") << u"\ufeff"_qs;
    }

    void byteOrderMarkInStringsIsKept()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        QCOMPARE(StrictJsonReader::read<QStringList>(json), QStringList{text});
        // A persisted record comes back as it was written.
        const Probe probe{.text = text, .note = u"\ufeff"_qs, .count = 1, .tags = {text}};
        QCOMPARE(StrictJsonReader::read<Probe>(StrictJsonWriter::write(probe)), probe);
    }

    // Keys that differ from a field name by a character the field name lacks never stand for it.
    void keysOnlyMatchFieldNamesExactly_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<JsonKeyStyle>("style");
        QTest::addColumn<QString>("artistId");
        // Where two keys compete for artistId, the odd one comes second. Were it taken for the
        // field, the rule that the later key wins would give "other" instead of "real".
        QTest::addRow("byte-order mark before a key, escaped")
            << jsonText("{'artistId':'real','\\ufeffartistId':'other'}") << JsonKeyStyle::exact << "real";
        QTest::addRow("byte-order mark before a snake_case key")
            << jsonText("{'artist_id':'real','\\ufeffartist_id':'other'}") << JsonKeyStyle::snakeCase << "real";
        // Dotless i upper-cases to a plain I, so capitalising the second piece would give Id and
        // turn the key into artistId.
        QTest::addRow("dotless i, escaped")
            << jsonText("{'artist_id':'real','artist_\\u0131d':'other'}") << JsonKeyStyle::snakeCase << "real";
        // The literal is split before the d because d is a hexadecimal digit and would otherwise
        // be read as part of the \xb1 escape.
        QTest::addRow("dotless i, as bytes")
            << QByteArray("{\"artist_id\":\"real\",\"artist_\xc4\xb1" "d\":\"other\"}") << JsonKeyStyle::snakeCase
            << "real";
        // "\u017f" (long s) upper-cases to "S": "preview_\u017ftart_seconds" would be previewStartSeconds.
        QTest::addRow("long s") << jsonText("{'artist_id':'real','preview_\\u017ftart_seconds':2}") << JsonKeyStyle::snakeCase
                                << "real";
    }

    void keysOnlyMatchFieldNamesExactly()
    {
        QFETCH(QByteArray, json);
        QFETCH(JsonKeyStyle, style);
        QFETCH(QString, artistId);
        const WireRow row = StrictJsonReader::read<WireRow>(json, style);
        QCOMPARE(row.artistId, artistId);
        // This is the check that the long s row relies on, as artistId has no competitor there.
        QCOMPARE(row.previewStartSeconds, std::optional<double>());
    }

    // An address read from a document is written back so that it reads back equal.
    void readAddressSurvivesASave_data()
    {
        QTest::addColumn<QString>("address");
        // The first number sign starts the fragment, so this address has the fragment b#c, and the
        // second sign has to survive the save.
        QTest::addRow("two number signs") << "https://example.org/a#b#c";
        QTest::addRow("three number signs, with a query") << "https://example.org/a?x=1#y#z#";
        QTest::addRow("an escaped number sign") << "https://example.org/a#b%23c";
        QTest::addRow("one number sign") << "https://example.org/a?q=1#top";
    }

    void readAddressSurvivesASave()
    {
        QFETCH(QString, address);
        const QByteArray json = probeWith("\"link\":\"" + address.toUtf8() + '"');
        const Probe read = StrictJsonReader::read<Probe>(json);
        QVERIFY(read.link);
        const Probe again = StrictJsonReader::read<Probe>(StrictJsonWriter::write(read));
        QCOMPARE(again, read);
        QCOMPARE(again.link->toString(QUrl::FullyEncoded), read.link->toString(QUrl::FullyEncoded));
    }

    void writerOutput_data()
    {
        QTest::addColumn<Item>("item");
        QTest::addColumn<QByteArray>("json");
        QTest::addRow("absent optional has no key") << Item{.count = 1} << jsonText("{'count':1}");
        // 30.0 is written without a fraction; as the field is a double, it still reads back as
        // 30.0.
        QTest::addRow("whole number") << Item{.count = 1, .weight = 30.0} << jsonText("{'count':1,'weight':30}");
        QTest::addRow("shortest fraction") << Item{.count = 1, .weight = 0.1} << jsonText("{'count':1,'weight':0.1}");
        QTest::addRow("exact integer") << Item{.count = 9007199254740993} << jsonText("{'count':9007199254740993}");
        // JSON has no spelling for NaN or infinity. An optional field loses its key instead, so
        // the record can still be read.
        QTest::addRow("NaN optional left out") << Item{.count = 1, .weight = std::nan("")} << jsonText("{'count':1}");
        QTest::addRow("infinite optional left out")
            << Item{.count = 1, .weight = std::numeric_limits<double>::infinity()} << jsonText("{'count':1}");
    }

    void writerOutput()
    {
        QFETCH(Item, item);
        QFETCH(QByteArray, json);
        QCOMPARE(StrictJsonWriter::write(item), json);
    }

    void writerEscapesTextAsCompactUtf8()
    {
        const QByteArray json = StrictJsonWriter::write(QStringList{u"\"\\/\n\x1f\u00e9\U0001f3b5"_qs});
        QCOMPARE(json, QByteArray("[\"\\\"\\\\/\\n\\u001f\xc3\xa9\xf0\x9f\x8e\xb5\"]"));
    }

    void writerLeavesOutAddressesItCouldNotReadBack()
    {
        // A relative address would fail the read of the whole record, as strictReadingFails shows.
        // The writer drops the key instead, and the link comes back as absent.
        const Probe probe{.text = "t", .link = QUrl("covers/relative.jpg")};
        const QByteArray json = StrictJsonWriter::write(probe);
        QVERIFY2(!json.contains("link"), json.constData());
        QVERIFY(!StrictJsonReader::read<Probe>(json).link);
    }

    void requiredNonFiniteNumberFailsItsRead()
    {
        const QByteArray json = StrictJsonWriter::write(Probe{.text = "t", .number = std::nan("")});
        // A required field keeps its key with null, which the reader refuses, so the loss shows up
        // as an error at that field and not as a made-up number.
        QVERIFY2(json.contains(jsonText("'number':null")), json.constData());
        QCOMPARE(readFailure('[' + json + ']'), u"$[0].number"_qs);
    }
};

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included after
// it.
QTEST_GUILESS_MAIN(TestStrictJson)
#include "tst_strictjson.moc"
