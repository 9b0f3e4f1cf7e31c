#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tunora {

// One block of an article body. The parser reads lines only: emphasis, links and inline code stay
// in a block's text as written and are converted when the block is drawn.
struct ParsedMarkdownBlock {
    enum class Kind { h1, h2, h3, paragraph, blockquote, bullet, code, image, divider };

    Kind kind = Kind::paragraph;
    // Headings, paragraph, quote and bullet.
    QString text;
    // Fenced code: the lines between the fences, untouched, joined with "\n".
    QString code;
    std::optional<QString> language;
    // Picture: always an absolute http or https address.
    QUrl url;
    std::optional<QString> alt;

    // Computed on every reading from the case and the payload. Equal blocks share an id, and a
    // divider gets a new one each time, so views are keyed by position, not by this alone.
    QString id() const;

    friend bool operator==(const ParsedMarkdownBlock &, const ParsedMarkdownBlock &) = default;
};

class MarkdownArticleRenderer {
public:
    // A pure function of the text: safe from any thread, never fails, may return nothing.
    static QList<ParsedMarkdownBlock> parseBlocks(const QString &content);
};

} // namespace tunora

// Every member moves by its bytes alone, so a growing list of blocks is moved in one piece.
Q_DECLARE_TYPEINFO(tunora::ParsedMarkdownBlock, Q_RELOCATABLE_TYPE);
