#include "SnakeCaseKeys.h"

#include <QVarLengthArray>

namespace tunora::SnakeCaseKeys {

namespace {

// The first character of a piece as a whole code point, so that a surrogate pair is upper-cased
// as one character.
qsizetype firstCharacterLength(QStringView piece)
{
    return piece.size() > 1 && piece[0].isHighSurrogate() && piece[1].isLowSurrogate() ? 2 : 1;
}

} // namespace

QString toCamelCase(QStringView key)
{
    qsizetype begin = 0;
    while (begin < key.size() && key[begin] == u'_')
        ++begin;
    qsizetype end = key.size();
    while (end > begin && key[end - 1] == u'_')
        --end;

    QVarLengthArray<QStringView, 8> pieces;
    for (QStringView piece : key.sliced(begin, end - begin).tokenize(u'_', Qt::SkipEmptyParts))
        pieces.append(piece);
    if (pieces.size() <= 1)
        return key.toString();

    QString result = key.first(begin).toString();
    result += pieces[0].toString().toLower();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QStringView piece = pieces[i];
        const qsizetype first = firstCharacterLength(piece);
        result += piece.first(first).toString().toUpper();
        result += piece.sliced(first).toString().toLower();
    }
    result += key.sliced(end);
    return result;
}

} // namespace tunora::SnakeCaseKeys
