#include "ArticleMarkdownCheck.h"
#include "InlineMarkdown.h"
#include "MarkdownArticleRenderer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TUNORA_HEAP_HOOKS 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

using namespace tunora;

namespace {

#ifdef TUNORA_HEAP_HOOKS
// The heap's bytes in use and their highest mark, through the sanitizer's allocation hooks: the
// same program allocates the same bytes on any machine, however fast.
std::atomic<qint64> heapInUse{0};
std::atomic<qint64> heapPeak{0};

void countMalloc(const volatile void *, size_t size)
{
    const qint64 now = heapInUse += qint64(size);
    qint64 peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

void countFree(const volatile void *pointer)
{
    heapInUse -= qint64(__sanitizer_get_allocated_size(const_cast<const void *>(pointer)));
}
#endif

using Kind = ParsedMarkdownBlock::Kind;

// One line per block: "kind:text", code as "code[language]:text", a picture as
// "image[alt]:address"; absent optionals print as "[]".
QString describe(const QList<ParsedMarkdownBlock> &blocks)
{
    QStringList lines;
    for (const ParsedMarkdownBlock &block : blocks) {
        switch (block.kind) {
        case Kind::h1:
            lines << QStringLiteral("h1:") + block.text;
            break;
        case Kind::h2:
            lines << QStringLiteral("h2:") + block.text;
            break;
        case Kind::h3:
            lines << QStringLiteral("h3:") + block.text;
            break;
        case Kind::paragraph:
            lines << QStringLiteral("p:") + block.text;
            break;
        case Kind::blockquote:
            lines << QStringLiteral("q:") + block.text;
            break;
        case Kind::bullet:
            lines << QStringLiteral("b:") + block.text;
            break;
        case Kind::code:
            lines << QStringLiteral("code[%1]:%2").arg(block.language.value_or(QString()), block.code);
            break;
        case Kind::image:
            lines << QStringLiteral("image[%1]:%2").arg(block.alt.value_or(QString()), block.url.toString());
            break;
        case Kind::divider:
            lines << QStringLiteral("divider");
            break;
        }
    }
    return lines.join(u'|');
}

} // namespace

class TestArticleMarkdown : public QObject {
    Q_OBJECT

private slots:
    void parsesLinesIntoBlocks_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("blocks");
        const QString fence = QStringLiteral("```");
        QTest::addRow("empty") << "" << "";
        QTest::addRow("blank and white-space lines") << "\n   \n\t\u00a0\u3000\n" << "";
        QTest::addRow("two lines, one paragraph") << "Hello\nworld" << "p:Hello world";
        QTest::addRow("blank line, two paragraphs") << "Hello\n\nworld" << "p:Hello|p:world";
        QTest::addRow("paragraph then heading") << "Text\n# Title" << "p:Text|h1:Title";
        QTest::addRow("paragraph then hash word") << "Text\n#tag" << "p:Text|p:#tag";
        QTest::addRow("hashes without space") << "####Title" << "p:####Title";
        QTest::addRow("five hashes") << "##### Deep" << "p:##### Deep";
        QTest::addRow("four hashes are h3") << "#### Small" << "h3:Small";
        QTest::addRow("three hashes") << "### Three" << "h3:Three";
        QTest::addRow("heading keeps inner spaces") << "##   Spaced" << "h2:  Spaced";
        QTest::addRow("hash and space alone") << "# " << "p:#";
        QTest::addRow("stars after a blank line") << "Text\n\n***" << "p:Text|divider";
        QTest::addRow("stars under a paragraph") << "Text\n***" << "p:Text ***";
        QTest::addRow("dashes and underscores") << "---\n\n___" << "divider|divider";
        QTest::addRow("four dashes") << "----" << "p:----";
        QTest::addRow("two bullets") << "- a\n- b" << "b:a|b:b";
        QTest::addRow("star bullet, trimmed") << "*   item  " << "b:item";
        QTest::addRow("dash without space") << "-a" << "p:-a";
        QTest::addRow("numbered lines join") << "1. one\n2. two" << "p:1. one 2. two";
        QTest::addRow("plus bullet joins") << "Text\n+ more" << "p:Text + more";
        QTest::addRow("two quotes") << "> quoted\n> more" << "q:quoted|q:more";
        QTest::addRow("empty quote") << ">" << "q:";
        QTest::addRow("line under a bullet") << "- a\nb" << "b:a|p:b";
        QTest::addRow("fenced code with language")
            << fence + "json\n{\n  \"a\": 1\n" + fence << "code[json]:{\n  \"a\": 1";
        QTest::addRow("language trimmed") << fence + " json \nx\n" + fence << "code[json]:x";
        QTest::addRow("fence without language") << fence + "\nx\n" + fence << "code[]:x";
        QTest::addRow("unclosed fence takes the rest")
            << fence + "\n# not a heading\n- not a bullet" << "code[]:# not a heading\n- not a bullet";
        QTest::addRow("fence as the last line") << "Text\n\n" + fence << "p:Text|code[]:";
        QTest::addRow("fence closed at once") << fence + "\n" + fence + "\nafter" << "code[]:|p:after";
        QTest::addRow("fence ends a paragraph") << "Text\n" + fence + "\ncode\n" + fence << "p:Text|code[]:code";
        QTest::addRow("closing fence may be indented") << fence + "\n  x\n   " + fence + " \ny" << "code[]:  x|p:y";
        QTest::addRow("picture with alt")
            << "![Cover photo](https://img.test/cover.png)" << "image[Cover photo]:https://img.test/cover.png";
        QTest::addRow("picture without alt") << "![](https://img.test/a.png)" << "image[]:https://img.test/a.png";
        // Any address the URL parser takes makes a picture; only web addresses are ever loaded.
        QTest::addRow("relative picture") << "![Cover photo](images/cover.png)" << "image[Cover photo]:images/cover.png";
        QTest::addRow("relative picture without alt") << "![](images/a.png)" << "image[]:images/a.png";
        QTest::addRow("file picture") << "![x](file:///etc/passwd)" << "image[x]:file:///etc/passwd";
        QTest::addRow("empty address") << "![Alt]()" << "p:![Alt]()";
        QTest::addRow("address the parser refuses") << "![a](http://[oops)" << "p:![a](http://[oops)";
        QTest::addRow("text after the picture") << "![a](https://img.test/a.png) caption"
                                                << "p:![a](https://img.test/a.png) caption";
        QTest::addRow("picture joins a paragraph") << "Text\n![a](https://img.test/a.png)"
                                                   << "p:Text ![a](https://img.test/a.png)";
        QTest::addRow("windows line endings") << "One\r\nTwo" << "p:One|p:Two";
        QTest::addRow("windows line endings in code")
            << fence + "\r\na\r\n" + fence << "code[]:\na\n";
        QTest::addRow("every line break")
            << QString::fromUtf16(u"a\u000bb\u000cc\u0085d\u2028e\u2029f") << "p:a b c d e f";
        QTest::addRow("tab and no-break space trimmed") << QString::fromUtf16(u"\t\u00a0- item\u2003") << "b:item";
        QTest::addRow("indented code is text") << "    code line" << "p:code line";
        QTest::addRow("inline markup kept") << "**bold** and [a](https://x.test)" << "p:**bold** and [a](https://x.test)";
    }

    void parsesLinesIntoBlocks()
    {
        QFETCH(QString, content);
        QFETCH(QString, blocks);
        QCOMPARE(describe(MarkdownArticleRenderer::parseBlocks(content)), blocks);
    }

    void idsFollowCaseAndPayload()
    {
        const auto blocks = MarkdownArticleRenderer::parseBlocks(
            QStringLiteral("Same\n\nSame\n\n# Same\n\n---\n\n![a](https://img.test/a.png)\n\n```x\ncode\n```\n\n```y\ncode\n```"));
        QCOMPARE(blocks.size(), 7);
        QCOMPARE(blocks[0].id(), blocks[1].id());
        QVERIFY(blocks[0].id().startsWith(u"p_"));
        QVERIFY(QRegularExpression(QStringLiteral("^p_-?[0-9]+$")).match(blocks[0].id()).hasMatch());
        QVERIFY(blocks[2].id().startsWith(u"h1_"));
        QCOMPARE(blocks[2].id().mid(3), blocks[0].id().mid(2));
        const QString divider = blocks[3].id();
        QVERIFY(QRegularExpression(QStringLiteral("^div_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(divider).hasMatch());
        QVERIFY(blocks[3].id() != divider);
        QCOMPARE(blocks[4].id(), QStringLiteral("img_https://img.test/a.png"));
        // The language takes no part in a code block's id.
        QCOMPARE(blocks[5].id(), blocks[6].id());
    }

    void convertsInlineMarkdown_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("richText");
        QTest::addRow("plain") << "plain text" << "plain text";
        QTest::addRow("strong") << "a **bold** b" << "a <b>bold</b> b";
        QTest::addRow("strong underscores") << "__bold__" << "<b>bold</b>";
        QTest::addRow("emphasis") << "an *em* word" << "an <i>em</i> word";
        QTest::addRow("strong and emphasis") << "***both***" << "<i><b>both</b></i>";
        QTest::addRow("nested") << "*a **b** c*" << "<i>a <b>b</b> c</i>";
        QTest::addRow("code keeps markers") << "`a*b*`" << "<code>a*b*</code>";
        QTest::addRow("double backtick code") << "`` a`b ``" << "<code>a`b</code>";
        QTest::addRow("strikethrough") << "~~gone~~" << "<s>gone</s>";
        QTest::addRow("single tilde") << "~a~" << "~a~";
        QTest::addRow("snake case") << "snake_case_name" << "snake_case_name";
        QTest::addRow("star inside a word") << "a*b*c" << "a<i>b</i>c";
        QTest::addRow("unclosed strong") << "**unclosed" << "**unclosed";
        QTest::addRow("unclosed code") << "`open" << "`open";
        QTest::addRow("spaced stars") << "a * b * c" << "a * b * c";
        QTest::addRow("link") << "see [the site](https://x.test/a?b=1&c=2)"
                              << "see <a href=\"https://x.test/a?b=1&amp;c=2\">the site</a>";
        QTest::addRow("link with emphasis") << "[*x*](https://x.test)" << "<a href=\"https://x.test\"><i>x</i></a>";
        QTest::addRow("script link") << "[x](javascript:alert(1))" << "[x](javascript:alert(1))";
        QTest::addRow("relative link") << "[x](page.html)" << "[x](page.html)";
        QTest::addRow("quote in address") << "[a](https://x.test/\"onmouseover=)"
                                          << "[a](https://x.test/&quot;onmouseover=)";
        QTest::addRow("space in address") << "[a](https://x.test/a b)" << "[a](https://x.test/a b)";
        QTest::addRow("bracket and paren in address") << "[a](https://x.test/](b)" << "[a](https://x.test/](b)";
        QTest::addRow("openers sharing one end") << "[a](![](https://x.test)"
                                                  << "[a](!<a href=\"https://x.test\"></a>";
        QTest::addRow("raw html escaped") << "<b>raw</b> & <script>" << "&lt;b&gt;raw&lt;/b&gt; &amp; &lt;script&gt;";
        QTest::addRow("no link inside a link") << "[a [b](https://b.test) c](https://a.test)"
                                               << "[a <a href=\"https://b.test\">b</a> c](https://a.test)";
        QTest::addRow("crossed markers stay balanced") << "*a **b* c**" << "<i>a <i><i>b</i> c</i></i>";
        QTest::addRow("backslash escape") << "\\*not em\\*" << "*not em*";
        // An escape that takes a run's first backtick leaves the rest of the run as a shorter one.
        QTest::addRow("escape before two backticks") << "\\``" << "``";
        QTest::addRow("escaped backtick, unmatched rest") << "\\``x``" << "``x``";
        QTest::addRow("escaped backtick, rest opens code") << "\\```x``" << "`<code>x</code>";
        QTest::addRow("escaped backslash, then code") << "\\\\`a`" << "\\<code>a</code>";
        QTest::addRow("markers across a link end") << "*a [b* c](https://x.test)" << "<i>a [b</i> c](https://x.test)";
    }

    void convertsInlineMarkdown()
    {
        QFETCH(QString, source);
        QFETCH(QString, richText);
        QCOMPARE(InlineMarkdown::convert(source).richText, richText);
    }

    void linksCarryTheirNameAndAddress()
    {
        const auto result = InlineMarkdown::convert(u"[**One**](https://one.test) and [two](http://two.test/p)");
        QCOMPARE(result.links.size(), 2);
        QCOMPARE(result.links[0].text, QStringLiteral("One"));
        QCOMPARE(result.links[0].url, QUrl(QStringLiteral("https://one.test")));
        QCOMPARE(result.links[1].url, QUrl(QStringLiteral("http://two.test/p")));
        QCOMPARE(result.plainText, QStringLiteral("One and two"));
        // The focus cue marks only the chosen link and keeps the text balanced.
        const QString marked = InlineMarkdown::convert(u"[**One**](https://one.test) and [two](http://two.test/p)", 1).richText;
        QCOMPARE(marked.count(u"<span"), 1);
        QVERIFY(marked.indexOf(u"<span") > marked.indexOf(u"two.test"));
    }

    void deepNestingStaysBounded()
    {
        QString deep;
        for (int i = 0; i < 40; ++i)
            deep += u"*a ";
        for (int i = 0; i < 40; ++i)
            deep += u"b* ";
        const QString richText = InlineMarkdown::convert(deep).richText;
        QCOMPARE(richText.count(u"<i>"), InlineMarkdown::maximumDepth);
        QCOMPARE(richText.count(u"</i>"), InlineMarkdown::maximumDepth);
    }

    // A hostile body at the news repository's size limit must cost about what its output does,
    // whatever markers it repeats: reading it once held about 44 bytes per marker.
    void heapStaysLinearInTheBody_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::addRow("plain") << QByteArray("The festival opened with twelve acts\n");
        QTest::addRow("link openers") << QByteArray("[");
        QTest::addRow("picture openers") << QByteArray("![](");
        QTest::addRow("letter and backtick") << QByteArray("a`");
        QTest::addRow("emphasis") << QByteArray("*a");
        QTest::addRow("nested brackets") << QByteArray("[[[[[[[[]]]]]]]](");
        QTest::addRow("brackets then a link") << QByteArray(40, '[') + "](https://x)";
        QTest::addRow("deep quotes") << QByteArray("> ").repeated(64) + "quoted\n";
        QTest::addRow("openers kept open") << QByteArray("*x [") + QByteArray("*a*b ").repeated(1000);
    }

    void heapStaysLinearInTheBody()
    {
#ifndef TUNORA_HEAP_HOOKS
        QSKIP("counts the heap through AddressSanitizer's hooks");
#else
        QFETCH(QByteArray, unit);
        const QString body = QString::fromLatin1(unit.repeated(256 * 1024 / unit.size()));
        static const bool hooked = __sanitizer_install_malloc_and_free_hooks(countMalloc, countFree) > 0;
        QVERIFY(hooked);
        const qint64 before = heapInUse.load();
        heapPeak = before;
        qint64 held = 0;
        {
            // As the article view holds them: every block, and every block's converted text.
            const QList<ParsedMarkdownBlock> blocks = MarkdownArticleRenderer::parseBlocks(body);
            QList<InlineMarkdown::Result> rows;
            for (const ParsedMarkdownBlock &block : blocks)
                rows.append(InlineMarkdown::convert(block.text));
            held = heapInUse.load() - before;
        }
        const qint64 peak = heapPeak.load() - before;
        const qint64 bodyBytes = body.size() * qint64(sizeof(QChar));
        // The output itself may be several times the body (every marker a tag); what converting
        // needs beyond it is the output's growth, never a record per marker.
        QVERIFY2(held <= 8 * bodyBytes, qPrintable(QStringLiteral("%1 bytes held for a body of %2").arg(held).arg(bodyBytes)));
        QVERIFY2(peak - held <= 5 * bodyBytes,
                 qPrintable(QStringLiteral("a peak of %1 bytes, %2 held, for a body of %3").arg(peak).arg(held).arg(bodyBytes)));
#endif
    }

    // The fuzz corpus kept in the tree: a megabyte of carriage returns, of "![](", a hundred
    // thousand fence lines, nested markers; each must keep the bounds.
    void corpusKeepsItsBounds()
    {
        const QString folder = QFINDTESTDATA("corpus");
        QVERIFY(!folder.isEmpty());
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
        QVERIFY(files.size() >= 4);
        for (const QFileInfo &file : files) {
            QFile input(file.filePath());
            QVERIFY(input.open(QIODevice::ReadOnly));
            QCOMPARE(test::checkArticleMarkdown(QString::fromUtf8(input.readAll())), QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestArticleMarkdown)
#include "tst_articlemarkdown.moc"
