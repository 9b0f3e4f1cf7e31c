#include "InlineMarkdown.h"

#include "PublicSite.h"

#include <QHash>

#include <vector>

namespace tunora {

namespace {

bool isSpace(QChar c)
{
    return c.isSpace();
}

bool isPunctuation(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

bool needsEscape(char16_t c)
{
    return c == u'&' || c == u'<' || c == u'>' || c == u'"';
}

void appendEscaped(QString &out, QStringView text)
{
    const char16_t *data = text.utf16();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = data[i];
        if (!needsEscape(c))
            continue;
        out += text.sliced(runStart, i - runStart);
        out += c == u'&' ? QStringView(u"&amp;") : c == u'<' ? QStringView(u"&lt;") : c == u'>' ? QStringView(u"&gt;")
                                                                                             : QStringView(u"&quot;");
        runStart = i + 1;
    }
    out += text.sliced(runStart);
}

bool isMarker(char16_t c)
{
    switch (c) {
    case u'\\':
    case u'`':
    case u'*':
    case u'_':
    case u'~':
    case u'[':
    case u']':
        return true;
    default:
        return false;
    }
}

// Positions are 32-bit: a QString holds fewer than 2^31 characters. A piece stays small because
// a body of a megabyte makes hundreds of thousands of them.
struct Piece {
    enum class Kind : quint8 { text, delimiter, code, linkOpen, linkClose };
    Kind kind = Kind::text;
    bool canOpen = false;
    bool canClose = false;
    bool active = true;
    // Delimiter runs: what each match made of the run's characters, one bit per match (set: two
    // characters, strong; clear: one, emphasis), innermost first. Closing matches take the run's
    // left end and opening ones its right end.
    quint8 closeMatches = 0;
    quint8 openMatches = 0;
    quint32 closeStrong = 0;
    quint32 openStrong = 0;
    qint32 start = 0;
    qint32 length = 0;
    qint32 closeUsed = 0;
    qint32 openUsed = 0;
    // Links: the index of the link, and the address range the opener writes into its tag.
    qint32 linkIndex = -1;
    qint32 addressStart = 0;
    qint32 addressLength = 0;
};

class Converter {
public:
    Converter(QStringView source, int highlightedLink) : m_source(source), m_highlighted(highlightedLink) {}

    InlineMarkdown::Result run()
    {
        scan();
        InlineMarkdown::Result result;
        result.richText.reserve(m_source.size() + m_source.size() / 4);
        for (const Piece &piece : m_pieces)
            write(piece, result.richText, result.plainText);
        result.links = std::move(m_links);
        return result;
    }

private:
    QChar at(qsizetype i) const { return i >= 0 && i < m_source.size() ? m_source[i] : QChar(); }

    void addText(qsizetype start, qsizetype length)
    {
        if (length <= 0)
            return;
        if (!m_pieces.empty() && m_pieces.back().kind == Piece::Kind::text
            && m_pieces.back().start + m_pieces.back().length == start) {
            m_pieces.back().length += qint32(length);
            return;
        }
        Piece piece;
        piece.start = qint32(start);
        piece.length = qint32(length);
        m_pieces.push_back(piece);
    }

    // Backtick runs and, per run, the next later run of the same length: a code span's closer is
    // found in constant time, so a text full of unmatched backticks stays linear. An escape can take
    // a run's first backtick ("\\``"), which leaves a run one shorter: its closer is indexed too.
    void indexBackticks()
    {
        for (qsizetype i = 0; i < m_source.size();) {
            if (m_source[i] != u'`') {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < m_source.size() && m_source[end] == u'`')
                ++end;
            m_backtickRuns.push_back({i, end - i});
            i = end;
        }
        m_nextSameLength.assign(m_backtickRuns.size(), -1);
        m_nextShorter.assign(m_backtickRuns.size(), -1);
        QHash<qsizetype, qsizetype> later;
        for (qsizetype r = qsizetype(m_backtickRuns.size()) - 1; r >= 0; --r) {
            const qsizetype length = m_backtickRuns[r].second;
            m_nextSameLength[r] = later.value(length, -1);
            m_nextShorter[r] = later.value(length - 1, -1);
            later.insert(length, r);
        }
    }

    // Where the next ")" and the next white space at or after `from` lie. Addresses are looked up
    // left to right, so each scan starts past the last one's answer or reuses it: linear in all,
    // however many "](" the text holds.
    qsizetype nextParen(qsizetype from)
    {
        if (from <= m_parenAt && from >= m_parenFrom)
            return m_parenAt;
        m_parenFrom = from;
        m_parenAt = from;
        while (m_parenAt < m_source.size() && m_source[m_parenAt] != u')')
            ++m_parenAt;
        return m_parenAt;
    }

    // The next "](" at or after `from`, cached the same way.
    qsizetype nextLinkMiddle(qsizetype from)
    {
        if (from <= m_middleAt && from >= m_middleFrom)
            return m_middleAt;
        m_middleFrom = from;
        m_middleAt = from;
        while (m_middleAt < m_source.size() && !(m_source[m_middleAt] == u']' && at(m_middleAt + 1) == u'('))
            ++m_middleAt;
        return m_middleAt;
    }

    qsizetype nextSpace(qsizetype from)
    {
        if (from <= m_spaceAt && from >= m_spaceFrom)
            return m_spaceAt;
        m_spaceFrom = from;
        m_spaceAt = from;
        while (m_spaceAt < m_source.size() && !isSpace(m_source[m_spaceAt]))
            ++m_spaceAt;
        return m_spaceAt;
    }

    void scan()
    {
        if (m_source.contains(u'`'))
            indexBackticks();
        qsizetype runIndex = 0;
        qsizetype i = 0;
        const qsizetype n = m_source.size();
        while (i < n) {
            const QChar c = m_source[i];
            if (c == u'\\' && i + 1 < n && m_source[i + 1].unicode() < 0x80 && isPunctuation(m_source[i + 1])) {
                addText(i + 1, 1);
                i += 2;
                continue;
            }
            if (c == u'`') {
                while (m_backtickRuns[runIndex].first + m_backtickRuns[runIndex].second <= i)
                    ++runIndex;
                const auto [runStart, runLength] = m_backtickRuns[runIndex];
                const qsizetype length = runStart + runLength - i;
                const qsizetype closer = i == runStart ? m_nextSameLength[runIndex]
                    : i == runStart + 1                ? m_nextShorter[runIndex]
                                                       : -1;
                if (closer < 0) {
                    addText(i, length);
                    i += length;
                    ++runIndex;
                    continue;
                }
                const qsizetype contentStart = i + length;
                const qsizetype closeAt = m_backtickRuns[closer].first;
                Piece code;
                code.kind = Piece::Kind::code;
                code.start = qint32(contentStart);
                code.length = qint32(closeAt - contentStart);
                m_pieces.push_back(code);
                i = closeAt + length;
                runIndex = closer + 1;
                continue;
            }
            if (c == u'*' || c == u'_' || c == u'~') {
                qsizetype end = i;
                while (end < n && m_source[end] == c)
                    ++end;
                delimiterRun(i, end - i);
                i = end;
                continue;
            }
            if (c == u'[') {
                Piece open;
                open.kind = Piece::Kind::linkOpen;
                open.start = qint32(i);
                open.length = 1;
                m_pieces.push_back(open);
                push(qsizetype(m_pieces.size()) - 1);
                ++i;
                continue;
            }
            if (c == u']') {
                i = closeBracket(i);
                continue;
            }
            qsizetype end = i + 1;
            const char16_t *data = m_source.utf16();
            while (end < n && !isMarker(data[end]))
                ++end;
            addText(i, end - i);
            i = end;
        }
    }

    void push(qsizetype pieceIndex)
    {
        // Deeper markers stay literal: every search below looks at no more than this many.
        if (m_stack.size() < InlineMarkdown::maximumDepth)
            m_stack.push_back(pieceIndex);
    }

    qsizetype available(const Piece &piece) const { return piece.length - piece.closeUsed - piece.openUsed; }

    void delimiterRun(qsizetype start, qsizetype length)
    {
        const QChar c = m_source[start];
        Piece run;
        run.kind = Piece::Kind::delimiter;
        run.start = qint32(start);
        run.length = qint32(length);
        // Strikethrough is exactly two tildes; any other run of tildes is text.
        if (c == u'~' && length != 2) {
            addText(start, length);
            return;
        }
        const QChar before = at(start - 1);
        const QChar after = at(start + length);
        const bool beforeSpace = before.isNull() || isSpace(before);
        const bool afterSpace = after.isNull() || isSpace(after);
        const bool left = !afterSpace && (!isPunctuation(after) || beforeSpace || isPunctuation(before));
        const bool right = !beforeSpace && (!isPunctuation(before) || afterSpace || isPunctuation(after));
        if (c == u'_') {
            // Inside a word ("snake_case") an underscore is a letter.
            run.canOpen = left && (!right || isPunctuation(before));
            run.canClose = right && (!left || isPunctuation(after));
        } else {
            run.canOpen = left;
            run.canClose = right;
        }
        m_pieces.push_back(run);
        const qsizetype index = qsizetype(m_pieces.size()) - 1;
        if (run.canClose)
            closeRun(index);
        if (m_pieces[index].canOpen && available(m_pieces[index]) > 0)
            push(index);
    }

    void closeRun(qsizetype closerIndex)
    {
        const QChar c = m_source[m_pieces[closerIndex].start];
        while (available(m_pieces[closerIndex]) > 0) {
            qsizetype level = qsizetype(m_stack.size()) - 1;
            while (level >= 0) {
                const Piece &candidate = m_pieces[m_stack[level]];
                if (candidate.kind == Piece::Kind::delimiter && m_source[candidate.start] == c)
                    break;
                --level;
            }
            if (level < 0)
                return;
            Piece &opener = m_pieces[m_stack[level]];
            Piece &closer = m_pieces[closerIndex];
            const qsizetype used = available(opener) >= 2 && available(closer) >= 2 ? 2 : 1;
            if (c == u'~' && used != 2)
                return;
            // Both runs remember at most 32 matches; more of one run stays literal.
            if (opener.openMatches == 32 || closer.closeMatches == 32)
                return;
            if (used == 2) {
                opener.openStrong |= 1u << opener.openMatches;
                closer.closeStrong |= 1u << closer.closeMatches;
            }
            ++opener.openMatches;
            ++closer.closeMatches;
            opener.openUsed += qint32(used);
            closer.closeUsed += qint32(used);
            // Markers opened inside this pair and still unmatched can no longer close: literal.
            m_stack.resize(level + (available(opener) > 0 ? 1 : 0));
        }
    }

    qsizetype closeBracket(qsizetype at)
    {
        qsizetype level = qsizetype(m_stack.size()) - 1;
        while (level >= 0 && m_pieces[m_stack[level]].kind != Piece::Kind::linkOpen)
            --level;
        const qsizetype addressStart = at + 2;
        qsizetype addressEnd = -1;
        if (level >= 0 && this->at(at + 1) == u'(') {
            const qsizetype paren = nextParen(addressStart);
            // An address holding "](" is no link (no web address has one): else every "[](" of
            // "[](…[](…[](…)" would read the same long tail again, quadratic in all.
            if (paren < m_source.size() && paren > addressStart && nextSpace(addressStart) > paren
                && nextLinkMiddle(addressStart) > paren)
                addressEnd = paren;
        }
        if (level < 0) {
            addText(at, 1);
            return at + 1;
        }
        Piece &open = m_pieces[m_stack[level]];
        QUrl url;
        if (addressEnd > 0 && open.active)
            url = webLink(m_source.sliced(addressStart, addressEnd - addressStart).toString());
        if (url.isEmpty()) {
            // The bracket is text; its opener can pair with nothing else.
            m_stack.resize(level);
            addText(at, 1);
            return at + 1;
        }
        open.linkIndex = int(m_links.size());
        open.addressStart = qint32(addressStart);
        open.addressLength = qint32(addressEnd - addressStart);
        InlineMarkdown::Link link;
        link.url = url;
        link.text = visibleText(open.start + 1, at);
        m_links.append(link);
        Piece close;
        close.kind = Piece::Kind::linkClose;
        close.start = qint32(at);
        close.length = qint32(addressEnd + 1 - at);
        close.linkIndex = open.linkIndex;
        m_pieces.push_back(close);
        m_stack.resize(level);
        // No link inside a link: brackets opened before this one stay text.
        for (const qsizetype index : m_stack) {
            if (m_pieces[index].kind == Piece::Kind::linkOpen)
                m_pieces[index].active = false;
        }
        return addressEnd + 1;
    }

    // A link's name for assistive technology: its text without the markers around it.
    QString visibleText(qsizetype start, qsizetype end) const
    {
        QString text;
        for (qsizetype i = start; i < end; ++i) {
            const QChar c = m_source[i];
            if (c != u'*' && c != u'_' && c != u'`' && c != u'~')
                text += c;
        }
        return text;
    }

    void write(const Piece &piece, QString &out, QString &plain) const
    {
        const QStringView text = m_source.sliced(piece.start, piece.length);
        switch (piece.kind) {
        case Piece::Kind::text:
            appendEscaped(out, text);
            plain += text;
            return;
        case Piece::Kind::code: {
            QStringView content = text;
            // One space on each side is padding, as in "`` `a` ``".
            if (content.size() >= 2 && content.front() == u' ' && content.back() == u' ' && !content.trimmed().isEmpty())
                content = content.sliced(1, content.size() - 2);
            out += u"<code>";
            appendEscaped(out, content);
            out += u"</code>";
            plain += content;
            return;
        }
        case Piece::Kind::delimiter: {
            const bool strike = text.front() == u'~';
            // Closing tags innermost first, opening tags outermost first.
            for (int match = 0; match < piece.closeMatches; ++match)
                out += strike ? u"</s>" : (piece.closeStrong >> match) & 1 ? u"</b>" : u"</i>";
            const QStringView literal = text.sliced(piece.closeUsed, available(piece));
            appendEscaped(out, literal);
            plain += literal;
            for (int match = piece.openMatches - 1; match >= 0; --match)
                out += strike ? u"<s>" : (piece.openStrong >> match) & 1 ? u"<b>" : u"<i>";
            return;
        }
        case Piece::Kind::linkOpen:
            if (piece.linkIndex < 0) {
                appendEscaped(out, text);
                plain += text;
                return;
            }
            out += u"<a href=\"";
            // The address as written (already checked): its visible text never decides where it goes.
            appendEscaped(out, m_source.sliced(piece.addressStart, piece.addressLength));
            out += u"\">";
            if (piece.linkIndex == m_highlighted)
                out += u"<span style=\"background-color:#5c4638\">";
            return;
        case Piece::Kind::linkClose:
            if (piece.linkIndex == m_highlighted)
                out += u"</span>";
            out += u"</a>";
            return;
        }
    }

    QStringView m_source;
    int m_highlighted = -1;
    std::vector<Piece> m_pieces;
    std::vector<qsizetype> m_stack;
    std::vector<std::pair<qsizetype, qsizetype>> m_backtickRuns;
    std::vector<qsizetype> m_nextSameLength;
    std::vector<qsizetype> m_nextShorter;
    qsizetype m_parenFrom = -1;
    qsizetype m_parenAt = -1;
    qsizetype m_middleFrom = -1;
    qsizetype m_middleAt = -1;
    qsizetype m_spaceFrom = -1;
    qsizetype m_spaceAt = -1;
    QList<InlineMarkdown::Link> m_links;
};

} // namespace

InlineMarkdown::Result InlineMarkdown::convert(QStringView source, int highlightedLink)
{
    // Most body text holds no marker and nothing to escape: it is its own rich text.
    const char16_t *data = source.utf16();
    bool plain = true;
    for (qsizetype i = 0; i < source.size() && plain; ++i)
        plain = !isMarker(data[i]) && !needsEscape(data[i]);
    if (plain) {
        const QString text = source.toString();
        return Result{text, text, {}};
    }
    return Converter(source, highlightedLink).run();
}

} // namespace tunora
