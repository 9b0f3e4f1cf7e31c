#include "InlineMarkdown.h"

#include "PublicSite.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <vector>

namespace tunora {

namespace {

bool isSpace(QChar c)
{
    return c.isSpace();
}

bool isPunctuation(QChar c)
{
    // Every ASCII character that is neither a letter, a digit, white space nor a control is a
    // punctuation mark or a symbol; only the rest needs Unicode's tables.
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= 0x21 && u <= 0x2f) || (u >= 0x3a && u <= 0x40) || (u >= 0x5b && u <= 0x60) || (u >= 0x7b && u <= 0x7e);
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

// Output written after an opener that is still waiting for its partner: the opener's own markup is
// only known once it closes, so what follows it is held in pieces and moved down when it does.
// Pieces are moved, not copied, unless they are small: a body of any length costs its output once.
struct Held {
    static constexpr qsizetype pieceSize = 16 * 1024;

    std::vector<QString> rich;
    std::vector<QString> plain;

    // Only a short piece is copied: a long one would otherwise be copied again at every level
    // it moves down through.
    static constexpr qsizetype copiedSize = 256;

    static void take(std::vector<QString> &into, std::vector<QString> &from)
    {
        for (QString &piece : from) {
            if (!into.empty() && piece.size() <= copiedSize && into.back().size() + piece.size() <= pieceSize) {
                into.back() += piece;
            } else {
                piece.squeeze();
                into.push_back(std::move(piece));
            }
        }
        keepFirst(from);
    }

    // Empties the pieces but keeps the first one's storage: an opener that opens and closes at
    // every other character then writes into the same buffer each time.
    static void keepFirst(std::vector<QString> &pieces)
    {
        if (pieces.empty())
            return;
        pieces.resize(1);
        pieces.front().resize(0);
    }

    static QString &end(std::vector<QString> &pieces)
    {
        if (pieces.empty() || pieces.back().size() >= pieceSize) {
            // A full piece gives back what its growth reserved beyond it.
            if (!pieces.empty())
                pieces.back().squeeze();
            pieces.emplace_back();
        }
        return pieces.back();
    }
};

// A marker that may still pair with a later one: a delimiter run or a link's "[". At most
// `maximumDepth` of them wait at once; everything else is written as soon as it is read.
struct Opener {
    enum class Kind : quint8 { delimiter, link };
    Kind kind = Kind::delimiter;
    bool active = true;
    // What each match made of the run's characters, one bit per match (set: two characters,
    // strong; clear: one, emphasis), innermost first; matches take the run's right end.
    quint8 matches = 0;
    quint32 strong = 0;
    qsizetype start = 0;
    qsizetype length = 0;
    // Characters taken from the run's left end by matches it closed before it opened.
    qsizetype closeUsed = 0;
    qsizetype openUsed = 0;
    qsizetype linkIndex = -1;
    qsizetype addressStart = 0;
    qsizetype addressLength = 0;
    Held after;

    qsizetype available() const { return length - closeUsed - openUsed; }

    // Ready for another marker; the held pieces' storage is kept for it.
    void reset(Kind newKind, qsizetype newStart, qsizetype newLength)
    {
        kind = newKind;
        active = true;
        matches = 0;
        strong = 0;
        start = newStart;
        length = newLength;
        closeUsed = 0;
        openUsed = 0;
        linkIndex = -1;
        Held::keepFirst(after.rich);
        Held::keepFirst(after.plain);
    }
};

// A forward search that keeps its last answer: a later start that lies between the last start and
// that answer finds the same one without scanning again.
struct CachedScan {
    qsizetype from = -1;
    qsizetype at = -1;

    template<typename StopsAt>
    qsizetype next(qsizetype start, qsizetype end, StopsAt stopsAt)
    {
        if (start <= at && start >= from)
            return at;
        from = start;
        at = start;
        while (at < end && !stopsAt(at))
            ++at;
        return at;
    }
};

class Converter {
public:
    Converter(QStringView source, int highlightedLink) : m_source(source), m_highlighted(highlightedLink) {}

    InlineMarkdown::Result run()
    {
        m_result.richText.reserve(m_source.size() + m_source.size() / 4);
        scan();
        writeText();
        popTo(0);
        m_result.richText.squeeze();
        m_result.links = std::move(m_links);
        return std::move(m_result);
    }

private:
    QChar at(qsizetype i) const { return i >= 0 && i < m_source.size() ? m_source[i] : QChar(); }

    Opener &top() { return m_openers[m_depth - 1]; }

    // Where output goes now: after the innermost waiting opener, or into the result. Text waiting
    // to be written goes first.
    QString &rich()
    {
        writeText();
        return m_depth == 0 ? m_result.richText : Held::end(top().after.rich);
    }
    QString &plain()
    {
        writeText();
        return m_depth == 0 ? m_result.plainText : Held::end(top().after.plain);
    }

    // Text is written a run at a time: a long run of markers that stay literal is one write.
    void addText(qsizetype start, qsizetype length)
    {
        if (length <= 0)
            return;
        if (start != m_textEnd)
            writeText();
        if (m_textStart == m_textEnd)
            m_textStart = start;
        m_textEnd = start + length;
    }

    void writeText()
    {
        if (m_textStart == m_textEnd)
            return;
        const QStringView text = m_source.sliced(m_textStart, m_textEnd - m_textStart);
        m_textStart = m_textEnd;
        if (m_depth == 0) {
            appendEscaped(m_result.richText, text);
            m_result.plainText += text;
            return;
        }
        appendEscaped(Held::end(top().after.rich), text);
        Held::end(top().after.plain) += text;
    }

    bool push(Opener::Kind kind, qsizetype start, qsizetype length)
    {
        // Deeper markers stay literal: every search below looks at no more than this many.
        if (m_depth == InlineMarkdown::maximumDepth)
            return false;
        writeText();
        m_openers[m_depth++].reset(kind, start, length);
        return true;
    }

    // The next backtick run of exactly `length` characters starting at or after `from`, or -1.
    // Every scan records the latest run of each length it passed; once one has reached the end, a
    // length whose last run lies behind `from` is known to have none, so the scans never overlap:
    // linear however many backticks stay unmatched.
    qsizetype closingRun(qsizetype from, qsizetype length)
    {
        if (m_scannedToEnd && m_lastRunOfLength.value(length, -1) < from)
            return -1;
        const char16_t *data = m_source.utf16();
        const qsizetype n = m_source.size();
        for (qsizetype i = from; i < n;) {
            if (data[i] != u'`') {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < n && data[end] == u'`')
                ++end;
            qsizetype &last = m_lastRunOfLength[end - i];
            last = std::max(last, i);
            if (end - i == length)
                return i;
            i = end;
        }
        m_scannedToEnd = true;
        return -1;
    }

    // Where the next ")" and the next white space at or after `from` lie. Addresses are looked up
    // left to right, so each scan starts past the last one's answer or reuses it: linear in all,
    // however many "](" the text holds.
    qsizetype nextParen(qsizetype from)
    {
        return m_paren.next(from, m_source.size(), [this](qsizetype i) { return m_source[i] == u')'; });
    }

    // The next "](" at or after `from`, cached the same way.
    qsizetype nextLinkMiddle(qsizetype from)
    {
        return m_linkMiddle.next(from, m_source.size(),
                                 [this](qsizetype i) { return m_source[i] == u']' && at(i + 1) == u'('; });
    }

    qsizetype nextSpace(qsizetype from)
    {
        return m_space.next(from, m_source.size(), [this](qsizetype i) { return isSpace(m_source[i]); });
    }

    void scan()
    {
        qsizetype i = 0;
        const qsizetype n = m_source.size();
        const char16_t *data = m_source.utf16();
        while (i < n) {
            const QChar c = m_source[i];
            if (c == u'\\' && i + 1 < n && m_source[i + 1].unicode() < 0x80 && isPunctuation(m_source[i + 1])) {
                addText(i + 1, 1);
                i += 2;
                continue;
            }
            if (c == u'`') {
                qsizetype runEnd = i;
                while (runEnd < n && data[runEnd] == u'`')
                    ++runEnd;
                const qsizetype length = runEnd - i;
                const qsizetype closeAt = closingRun(runEnd, length);
                if (closeAt < 0) {
                    addText(i, length);
                    i = runEnd;
                    continue;
                }
                QStringView content = m_source.sliced(runEnd, closeAt - runEnd);
                // One space on each side is padding, as in "`` `a` ``".
                if (content.size() >= 2 && content.front() == u' ' && content.back() == u' '
                    && !content.trimmed().isEmpty())
                    content = content.sliced(1, content.size() - 2);
                QString &out = rich();
                out += u"<code>";
                appendEscaped(out, content);
                out += u"</code>";
                plain() += content;
                i = closeAt + length;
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
                if (!push(Opener::Kind::link, i, 1))
                    addText(i, 1);
                ++i;
                continue;
            }
            if (c == u']') {
                i = closeBracket(i);
                continue;
            }
            qsizetype end = i + 1;
            while (end < n && !isMarker(data[end]))
                ++end;
            addText(i, end - i);
            i = end;
        }
    }

    // Closes every opener from `depth` up, innermost last, writing each one's markup and what
    // followed it after the opener below it (or into the result). Text not yet written stays
    // last, wherever output goes next.
    void popTo(qsizetype depth)
    {
        if (m_depth <= depth)
            return;
        for (qsizetype level = depth; level < m_depth; ++level) {
            Opener &opener = m_openers[level];
            if (depth == 0) {
                writeOpener(opener, m_result.richText, m_result.plainText);
                release(opener.after.rich, m_result.richText);
                release(opener.after.plain, m_result.plainText);
                continue;
            }
            Held &below = m_openers[depth - 1].after;
            writeOpener(opener, Held::end(below.rich), Held::end(below.plain));
            Held::take(below.rich, opener.after.rich);
            Held::take(below.plain, opener.after.plain);
        }
        m_depth = depth;
    }

    // Each piece is let go once copied, so the body's output is held about once.
    static void release(std::vector<QString> &pieces, QString &into)
    {
        for (QString &piece : pieces) {
            into += piece;
            piece = QString();
        }
        pieces.clear();
    }

    void writeOpener(const Opener &opener, QString &out, QString &plainOut) const
    {
        if (opener.kind == Opener::Kind::link) {
            if (opener.linkIndex < 0) {
                out += u'[';
                plainOut += u'[';
                return;
            }
            out += u"<a href=\"";
            // The address as written (already checked): its visible text never decides where it goes.
            appendEscaped(out, m_source.sliced(opener.addressStart, opener.addressLength));
            out += u"\">";
            if (opener.linkIndex == m_highlighted)
                out += u"<span style=\"background-color:#5c4638\">";
            return;
        }
        const QStringView literal = m_source.sliced(opener.start + opener.closeUsed, opener.available());
        appendEscaped(out, literal);
        plainOut += literal;
        // Opening tags outermost first.
        const bool strike = m_source[opener.start] == u'~';
        for (int match = opener.matches - 1; match >= 0; --match)
            out += strike ? u"<s>" : (opener.strong >> match) & 1 ? u"<b>" : u"<i>";
    }

    void delimiterRun(qsizetype start, qsizetype length)
    {
        const QChar c = m_source[start];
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
        bool canOpen = left;
        bool canClose = right;
        if (c == u'_') {
            // Inside a word ("snake_case") an underscore is a letter.
            canOpen = left && (!right || isPunctuation(before));
            canClose = right && (!left || isPunctuation(after));
        }
        // The run as a closer: what it closes is written where it stands, before anything of its own.
        Opener run;
        run.start = start;
        run.length = length;
        if (canClose)
            closeRun(run);
        if (run.matches > 0) {
            // Closing tags innermost first.
            QString &out = rich();
            const bool strike = c == u'~';
            for (int match = 0; match < run.matches; ++match)
                out += strike ? u"</s>" : (run.strong >> match) & 1 ? u"</b>" : u"</i>";
        }
        if (canOpen && run.available() > 0 && push(Opener::Kind::delimiter, start, length)) {
            top().closeUsed = run.closeUsed;
            return;
        }
        addText(start + run.closeUsed, run.available());
    }

    void closeRun(Opener &closer)
    {
        const QChar c = m_source[closer.start];
        while (closer.available() > 0) {
            qsizetype level = m_depth - 1;
            while (level >= 0) {
                const Opener &candidate = m_openers[level];
                if (candidate.kind == Opener::Kind::delimiter && m_source[candidate.start] == c)
                    break;
                --level;
            }
            if (level < 0)
                return;
            Opener &opener = m_openers[level];
            const qsizetype used = opener.available() >= 2 && closer.available() >= 2 ? 2 : 1;
            if (c == u'~' && used != 2)
                return;
            // Both runs remember at most 32 matches; more of one run stays literal.
            if (opener.matches == 32 || closer.matches == 32)
                return;
            if (used == 2) {
                opener.strong |= 1u << opener.matches;
                closer.strong |= 1u << closer.matches;
            }
            ++opener.matches;
            ++closer.matches;
            opener.openUsed += used;
            closer.closeUsed += used;
            // Markers opened inside this pair and still unmatched can no longer close: literal.
            popTo(level + (opener.available() > 0 ? 1 : 0));
        }
    }

    qsizetype closeBracket(qsizetype at)
    {
        qsizetype level = m_depth - 1;
        while (level >= 0 && m_openers[level].kind != Opener::Kind::link)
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
        Opener &open = m_openers[level];
        QUrl url;
        if (addressEnd > 0 && open.active)
            url = link(m_source.sliced(addressStart, addressEnd - addressStart));
        if (url.isEmpty()) {
            // The bracket is text; its opener can pair with nothing else.
            popTo(level);
            addText(at, 1);
            return at + 1;
        }
        open.linkIndex = m_links.size();
        open.addressStart = addressStart;
        open.addressLength = addressEnd - addressStart;
        InlineMarkdown::Link link;
        link.url = url;
        link.text = visibleText(open.start + 1, at);
        m_links.append(link);
        const bool highlighted = open.linkIndex == m_highlighted;
        popTo(level);
        QString &out = rich();
        if (highlighted)
            out += u"</span>";
        out += u"</a>";
        // No link inside a link: brackets opened before this one stay text.
        for (qsizetype outer = 0; outer < m_depth; ++outer) {
            if (m_openers[outer].kind == Opener::Kind::link)
                m_openers[outer].active = false;
        }
        return addressEnd + 1;
    }

    // A body that repeats one address many times holds it once.
    QUrl link(QStringView address)
    {
        if (address != m_lastAddress) {
            m_lastAddress = address.toString();
            m_lastLink = webLink(m_lastAddress);
        }
        return m_lastLink;
    }

    // A link's name for assistive technology: its text without the markers around it.
    QString visibleText(qsizetype start, qsizetype end) const
    {
        QString text;
        text.reserve(end - start);
        for (qsizetype i = start; i < end; ++i) {
            const QChar c = m_source[i];
            if (c != u'*' && c != u'_' && c != u'`' && c != u'~')
                text += c;
        }
        text.squeeze();
        return text;
    }

    QStringView m_source;
    int m_highlighted = -1;
    InlineMarkdown::Result m_result;
    std::array<Opener, InlineMarkdown::maximumDepth> m_openers;
    qsizetype m_depth = 0;
    qsizetype m_textStart = 0;
    qsizetype m_textEnd = 0;
    QHash<qsizetype, qsizetype> m_lastRunOfLength;
    bool m_scannedToEnd = false;
    CachedScan m_paren;
    CachedScan m_linkMiddle;
    CachedScan m_space;
    QString m_lastAddress;
    QUrl m_lastLink;
    QList<InlineMarkdown::Link> m_links;
};

} // namespace

namespace {

enum class Markup { none, escapes, markers };

Markup markupIn(QStringView source)
{
    const char16_t *data = source.utf16();
    Markup found = Markup::none;
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (isMarker(data[i]))
            return Markup::markers;
        if (needsEscape(data[i]))
            found = Markup::escapes;
    }
    return found;
}

QString escaped(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 4);
    appendEscaped(out, text);
    out.squeeze();
    return out;
}

} // namespace

InlineMarkdown::Result InlineMarkdown::convert(QStringView source, int highlightedLink)
{
    switch (markupIn(source)) {
    case Markup::none: {
        // Most body text holds no marker and nothing to escape: it is its own rich text.
        const QString text = source.toString();
        return Result{text, text, {}};
    }
    case Markup::escapes:
        return Result{escaped(source), source.toString(), {}};
    case Markup::markers:
        break;
    }
    return Converter(source, highlightedLink).run();
}

InlineMarkdown::Result InlineMarkdown::convert(const QString &source, int highlightedLink)
{
    // The block's own text is shared, not copied, wherever the result equals it.
    switch (markupIn(source)) {
    case Markup::none:
        return Result{source, source, {}};
    case Markup::escapes:
        return Result{escaped(source), source, {}};
    case Markup::markers:
        break;
    }
    Result result = Converter(source, highlightedLink).run();
    // The plain text keeps the source's characters in order, dropping some: equal length is equal.
    if (result.plainText.size() == source.size())
        result.plainText = source;
    return result;
}

} // namespace tunora
