/*
 * Turns one node of a parsed JSON document into a C++ value, or throws JsonReadError with the path
 * of the offending node. A typed conversion checks the node's kind first and then reads its text
 * from the document; toInteger falls back on toNumber, and toUrl goes through toText and
 * addressFromText. toJsonValue takes whatever kind it finds and descends recursively. It relies on
 * the document's flat node layout: a container's first child directly follows it, and `next` leads
 * past a whole subtree to the following sibling.
 */
#include "StrictJsonValue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVarLengthArray>

#include <array>
#include <charconv>
#include <string_view>
#include <cmath>

namespace tunora {

namespace {

// 2^63: doubles in [-2^63, 2^63) convert to qint64 exactly when they are whole.
constexpr double integerLimit = 9223372036854775808.0;

} // namespace

QString StrictJsonValue::Path::text() const
{
    // Steps link from the value up to the root, so they are gathered first and then printed
    // backwards: index 2 under key "songs" gives "$.songs[2]".
    QVarLengthArray<const Path *, 16> steps;
    for (const Path *step = this; step; step = step->parent)
        steps.append(step);
    QString text = QStringLiteral("$");
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        const Path *step = steps[i];
        // The root step has neither a key nor an index (-1), so it adds nothing after the "$".
        if (step->key)
            text += u'.' + QString::fromUtf8(step->key, step->keySize);
        else if (step->index >= 0)
            text += u'[' + QString::number(step->index) + u']';
    }
    return text;
}

void StrictJsonValue::fail(const QString &reason) const
{
    throw JsonReadError(path(), reason);
}

void StrictJsonValue::failExpected(const char *expected) const
{
    fail(QStringLiteral("expected %1, found %2")
             .arg(QLatin1StringView(expected), StrictJsonDocument::kindName(kind())));
}

QString StrictJsonValue::toText() const
{
    if (kind() != Kind::String)
        failExpected("a string");
    return m_document->text(node());
}

double StrictJsonValue::toNumber() const
{
    if (kind() != Kind::Number)
        failExpected("a number");
    const QByteArrayView text = m_document->bytes(node());
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The whole text has to be consumed, not just a leading part. A value such as 1e400 is
    // reported as out of range and fails instead of becoming infinity.
    if (error != std::errc() || end != text.data() + text.size())
        fail(QStringLiteral("a number beyond the range of a double"));
    return number;
}

qint64 StrictJsonValue::toInteger() const
{
    if (kind() != Kind::Number)
        failExpected("an integer");
    // Plain digits skip the double: 9007199254740993 would come out of one as 9007199254740992.
    if (!(node().flags & StrictJsonDocument::Fractional)) {
        const QByteArrayView text = m_document->bytes(node());
        qint64 integer = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
        if (error != std::errc() || end != text.data() + text.size())
            fail(QStringLiteral("an integer beyond the 64-bit range"));
        return integer;
    }
    const double number = toNumber();
    if (std::trunc(number) != number)
        fail(QStringLiteral("a number with a fraction where an integer is expected"));
    // The upper bound is exclusive because 2^63 is one more than the largest qint64, while -2^63
    // still fits. The cast below is undefined outside this range, and 1e19 passes the fraction
    // test above, so it has to be stopped here.
    if (number < -integerLimit || number >= integerLimit)
        fail(QStringLiteral("an integer beyond the 64-bit range"));
    return qint64(number);
}

bool StrictJsonValue::toBool() const
{
    if (kind() == Kind::True)
        return true;
    if (kind() != Kind::False)
        failExpected("a boolean");
    return false;
}

QUrl StrictJsonValue::toUrl() const
{
    // toText() would reject other kinds too, but its message would ask for "a string" instead of a
    // URL.
    if (kind() != Kind::String)
        failExpected("a URL string");
    std::optional<QUrl> address = addressFromText(toText());
    if (!address)
        fail(QStringLiteral("not an absolute URL"));
    return *std::move(address);
}

namespace {

// What RFC 3986 allows in a URL (unreserved, reserved and "%" escapes) plus non-ASCII characters
// (IRIs): exactly what QUrl's strict mode accepts character by character. Checking this first lets
// the tolerant parse, which allocates half as much, decide the rest.
bool hasOnlyUrlCharacters(QStringView text)
{
    // Built at compile time and indexed by ASCII code, so the lookup must stay behind the `c <
    // 128` test. "%" is left out on purpose, as it is only valid with two hex digits after it.
    static constexpr auto allowed = [] {
        std::array<bool, 128> table{};
        for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                                             "-._~:/?#[]@!$&'()*+,;="))
            table[quint8(c)] = true;
        return table;
    }();
    // Setting bit 0x20 folds "A" to "F" onto "a" to "f", so one range test covers both cases.
    const auto isHex = [](char16_t c) { return (c >= u'0' && c <= u'9') || ((c | 0x20) >= u'a' && (c | 0x20) <= u'f'); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'%') {
            // Both digits must lie inside the text: in "a%4" the "%" is at 1, and 1 + 2 reaches
            // the size of 3, so it is refused.
            if (i + 2 >= text.size() || !isHex(text[i + 1].unicode()) || !isHex(text[i + 2].unicode()))
                return false;
            i += 2;
        } else if (c < 128 && !allowed[c]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QUrl> StrictJsonValue::addressFromText(const QString &text)
{
    // Has to come before the parse, since tolerant mode would repair a stray space or "%" instead
    // of refusing it.
    if (!hasOnlyUrlCharacters(text))
        return std::nullopt;
    QUrl url(text, QUrl::TolerantMode);
    // A "#" inside the fragment is kept raw here but written back as "%23", and QUrl holds the two
    // forms apart: take the written form at once, so that a saved address reads back equal.
    if (text.count(u'#') > 1)
        url = QUrl(url.toString(QUrl::FullyEncoded), QUrl::TolerantMode);
    // An empty text passes the character check and is stopped here as invalid; "/cover.jpg" is
    // valid but has no scheme, so it counts as relative.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

StrictJsonReader StrictJsonValue::toObject() const
{
    if (kind() != Kind::Object)
        failExpected("an object");
    return StrictJsonReader(*m_document, m_node, m_style, m_path);
}

QJsonValue StrictJsonValue::toJsonValue() const
{
    switch (kind()) {
    case Kind::Null:
        return QJsonValue(QJsonValue::Null);
    case Kind::False:
        return false;
    case Kind::True:
        return true;
    case Kind::Number:
        // Unlike toInteger(), an integer too large for qint64 does not fail here:
        // 9223372036854775808 falls through and is returned as a double.
        if (!(node().flags & StrictJsonDocument::Fractional)) {
            const QByteArrayView text = m_document->bytes(node());
            qint64 integer = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
            if (error == std::errc() && end == text.data() + text.size())
                return integer;
        }
        return toNumber();
    case Kind::String:
        return toText();
    case Kind::Array: {
        QJsonArray array;
        quint32 child = m_node + 1;
        for (quint32 i = 0; i < node().size; ++i) {
            array.append(element(child, i).toJsonValue());
            // Adding one would step into a nested child's own contents; `next` skips them.
            child = m_document->node(child).next;
        }
        return array;
    }
    case Kind::Object: {
        QJsonObject object;
        // Members lie as a key node followed by its value node, and `size` counts such pairs. The
        // next key therefore comes after the value's subtree, not after the key.
        quint32 key = m_node + 1;
        for (quint32 i = 0; i < node().size; ++i) {
            const StrictJsonDocument::Node &keyNode = m_document->node(key);
            const QByteArrayView keyBytes = m_document->bytes(keyNode);
            const StrictJsonValue value(*m_document, key + 1, m_style,
                                        Path{&m_path, keyBytes.data(), keyBytes.size(), -1});
            // If a name occurs twice, insert() replaces the earlier value.
            object.insert(m_document->text(keyNode), value.toJsonValue());
            key = m_document->node(key + 1).next;
        }
        return object;
    }
    }
    return {};
}

} // namespace tunora
