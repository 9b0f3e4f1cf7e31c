#pragma once

#include "JsonCodec.h"
#include "JsonKey.h"
#include "JsonReadError.h"
#include "StrictJsonDocument.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

class StrictJsonReader;

// One value of a document being read strictly, and where it sits (for the error's path). Every
// conversion checks the exact JSON type and throws JsonReadError otherwise: no defaults, no
// coercion. An integer is a JSON number with a whole value in the 64-bit range: 9007199254740993
// stays exact, 12.0 and 1e3 read as 12 and 1000 (their value has no fraction), 12.5 fails. A number
// accepts any JSON number (an integer too) inside the double range. A URL is a string that parses
// strictly as an absolute address. Values live only as long as the read that made them.
class StrictJsonValue {
public:
    using Kind = StrictJsonDocument::Kind;

    Kind kind() const { return node().type(); }
    bool isNull() const { return kind() == Kind::Null; }

    QString toText() const;
    qint64 toInteger() const;
    double toNumber() const;
    bool toBool() const;
    QUrl toUrl() const;
    StrictJsonReader toObject() const;
    template<typename T>
    QList<T> toList() const;
    // Any of the above by type (QString, qint64, double, bool, QUrl, QList<T>), a record, or a
    // type with a JsonCodec.
    template<typename T>
    T to() const;
    // A free-form value as it stands: member names exactly as sent, never key-converted.
    QJsonValue toJsonValue() const;

    [[noreturn]] void fail(const QString &reason) const;
    QString path() const { return m_path.text(); }

    // The address a text stands for, as URL fields read it: strictly parsed and absolute.
    static std::optional<QUrl> addressFromText(const QString &text);

private:
    friend class StrictJsonReader;

    // One step from the document's root; steps live on the stack of the read in progress.
    struct Path {
        const Path *parent = nullptr;
        const char *key = nullptr;
        qsizetype keySize = 0;
        qsizetype index = -1;

        QString text() const;
    };

    StrictJsonValue(const StrictJsonDocument &document, quint32 node, JsonKeyStyle style, Path path)
        : m_document(&document), m_node(node), m_style(style), m_path(path)
    {
    }

    const StrictJsonDocument::Node &node() const { return m_document->node(m_node); }
    StrictJsonValue element(quint32 node, qsizetype index) const
    {
        return StrictJsonValue(*m_document, node, m_style, Path{&m_path, nullptr, 0, index});
    }
    [[noreturn]] void failExpected(const char *expected) const;

    const StrictJsonDocument *m_document;
    quint32 m_node;
    JsonKeyStyle m_style;
    Path m_path;
};

} // namespace tunora

// The templates above need the object reader, which needs this class.
#include "StrictJsonReader.h"
