#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace tunora {

// Inline markdown of one block (strong, emphasis, code, links, strikethrough) turned into the
// rich-text subset that QML's Text draws. Every source character is escaped first, so no markup
// of the source ever reaches the text engine; a marker without its partner stays as written.
class InlineMarkdown {
public:
    struct Link {
        QString text;
        QUrl url;
        friend bool operator==(const Link &, const Link &) = default;
    };
    struct Result {
        QString richText;
        QString plainText;
        QList<Link> links;
    };

    // Markers nest at most this deep; deeper ones stay literal, which bounds the work per marker.
    static constexpr int maximumDepth = 32;

    // `highlightedLink` marks one link (by index) for a keyboard focus cue; -1 marks none.
    static Result convert(QStringView source, int highlightedLink = -1);
    // The same, sharing the source's text in the result where nothing changed it.
    static Result convert(const QString &source, int highlightedLink = -1);
};

} // namespace tunora
