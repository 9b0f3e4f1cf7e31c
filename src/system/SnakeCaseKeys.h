#pragma once

#include <QString>
#include <QStringView>

namespace tunora::SnakeCaseKeys {

// The key a snake_case JSON key stands for, as the wire readers match it to a field name.
// Leading and trailing underscores are set aside and put back unchanged; the rest is cut at every
// "_" with empty pieces dropped. One piece: the key is returned as it is. Several: the first piece
// lower-cased, each further piece with its first character upper-cased and the rest lower-cased,
// joined. So "preview_start_seconds" -> "previewStartSeconds", "a__b" -> "aB",
// "_leading_word" -> "_leadingWord", "trailing_" and "__x__" stay, "ARTIST_ID" -> "artistId".
QString toCamelCase(QStringView key);

} // namespace tunora::SnakeCaseKeys
