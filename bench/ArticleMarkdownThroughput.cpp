// Article bodies: the line parser against md4c's parser with no-op callbacks, and parsing plus the
// inline conversion against md4c's HTML renderer, on one 0.4 MB corpus of articles made here with
// every block kind. Quote figures from a Release build:
//   build/rel/bench/tunora_markdown_bench --benchmark_filter="^(md4c|parse)" --benchmark_repetitions=5 \
//       --benchmark_report_aggregates_only=true
// Then the shapes a hostile body can take, at 1, 4 and 8 MiB (4 MiB is the largest answer the news
// repository reads; 8 MiB was, before two of these shapes showed what it cost): parsing and converting as the article view does, keeping every row, with the process's
// peak resident memory. A peak means something only in a fresh process, one shape per run:
//   for s in plain bracket picture-opener backtick star nested-brackets brackets-then-link deep-quotes; do
//     build/rel/bench/tunora_markdown_bench --benchmark_filter="^shape/$s/8/"; done
#include "InlineMarkdown.h"
#include "MarkdownArticleRenderer.h"
#include "ProcessMemory.h"

#include <QElapsedTimer>
#include <QString>

#include <vector>

#include <benchmark/benchmark.h>
#include <md4c-html.h>
#include <md4c.h>

using namespace tunora;

namespace {

QByteArray articleCorpus()
{
    static const QByteArray corpus = [] {
        const char *paragraphs[] = {
            ("Kigali's **live music** scene keeps growing, with *new venues* opening across Nyarugenge and "
            "Kicukiro. Organisers say [the programme](https://tunora.app/events/kigali-jazz) sold out in "
            "two days, and `early-bird` passes went faster still."),
            ("The band recorded the album over three weeks in Musanze, where the producer kept the "
            "~~studio~~ house windows open so the rain would reach the microphones. Fans can stream "
            "it now on [Tunora](https://tunora.app/songs/imvura)."),
            ("Critics were divided: some praised the *bold* arrangements and the guest verses, others "
            "missed the stripped-back sound of the first record. Either way, it charted for **nine** weeks."),
        };
        QByteArray out;
        int n = 0;
        while (out.size() < 400 * 1024) {
            out += "# The week in music, issue " + QByteArray::number(n) + "\n\n";
            out += QByteArray(paragraphs[n % 3]) + "\n" + paragraphs[(n + 1) % 3] + "\n\n";
            out += "## Festival news\n\n";
            out += "> \"We wanted every song to feel like a street corner at dusk,\" the singer said.\n\n";
            out += "- Three new stages\n- Free entry before 6 PM\n* Shuttle buses from town\n\n";
            out += QByteArray(paragraphs[(n + 2) % 3]) + "\n\n";
            out += "### Setlist\n\n```text\n01 Imvura\n02 Umutima\n03 Kigali by night\n```\n\n";
            out += "![The main stage](https://res.cloudinary.com/tunora/image/upload/v1/stage-" + QByteArray::number(n)
                + ".jpg)\n\n---\n\n";
            ++n;
        }
        return out;
    }();
    return corpus;
}

int enterBlock(MD_BLOCKTYPE, void *, void *) { return 0; }
int leaveBlock(MD_BLOCKTYPE, void *, void *) { return 0; }
int enterSpan(MD_SPANTYPE, void *, void *) { return 0; }
int leaveSpan(MD_SPANTYPE, void *, void *) { return 0; }
int text(MD_TEXTTYPE, const MD_CHAR *, MD_SIZE, void *) { return 0; }

void md4cParse(benchmark::State &state)
{
    const QByteArray corpus = articleCorpus();
    MD_PARSER parser{};
    parser.flags = MD_FLAG_STRIKETHROUGH;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = text;
    for (auto _ : state)
        benchmark::DoNotOptimize(md_parse(corpus.constData(), MD_SIZE(corpus.size()), &parser, nullptr));
    state.SetBytesProcessed(state.iterations() * corpus.size());
}
BENCHMARK(md4cParse)->Unit(benchmark::kMillisecond);

void parseBlocks(benchmark::State &state)
{
    const QString corpus = QString::fromUtf8(articleCorpus());
    for (auto _ : state)
        benchmark::DoNotOptimize(MarkdownArticleRenderer::parseBlocks(corpus));
    state.SetBytesProcessed(state.iterations() * articleCorpus().size());
}
BENCHMARK(parseBlocks)->Unit(benchmark::kMillisecond);

void appendHtml(const MD_CHAR *text, MD_SIZE size, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(text, qsizetype(size));
}

void md4cHtml(benchmark::State &state)
{
    const QByteArray corpus = articleCorpus();
    QByteArray html;
    for (auto _ : state) {
        html.clear();
        md_html(corpus.constData(), MD_SIZE(corpus.size()), appendHtml, &html, MD_FLAG_STRIKETHROUGH, 0);
        benchmark::DoNotOptimize(html.data());
    }
    state.SetBytesProcessed(state.iterations() * corpus.size());
}
BENCHMARK(md4cHtml)->Unit(benchmark::kMillisecond);

void parseAndConvert(benchmark::State &state)
{
    const QString corpus = QString::fromUtf8(articleCorpus());
    for (auto _ : state) {
        qsizetype size = 0;
        for (const ParsedMarkdownBlock &block : MarkdownArticleRenderer::parseBlocks(corpus)) {
            if (!block.text.isEmpty())
                size += InlineMarkdown::convert(block.text).richText.size();
        }
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(state.iterations() * articleCorpus().size());
}
BENCHMARK(parseAndConvert)->Unit(benchmark::kMillisecond);

// `unit` repeated to `bytes` (all ASCII, so characters and bytes agree).
QString repeated(QByteArrayView unit, qsizetype bytes)
{
    return QString::fromLatin1(QByteArray(unit.data(), unit.size()).repeated(bytes / unit.size()));
}

struct Shape {
    const char *name;
    QByteArray unit;
};

const Shape shapes[] = {
    {"plain", "The festival opened with twelve acts across three stages and sold out in two days\n"},
    {"bracket", "["},
    {"picture-opener", "![]("},
    {"backtick", "a`"},
    {"star", "*a"},
    {"nested-brackets", "[[[[[[[[]]]]]]]]("},
    {"brackets-then-link", QByteArray(40, '[') + "](https://x)"},
    {"deep-quotes", QByteArray("> ").repeated(64) + "quoted\n"},
};

// What the article view does with a body: its blocks, and each block's rich text, all held.
void shape(benchmark::State &state, const Shape &shape)
{
    const QString body = repeated(shape.unit, state.range(0) * 1024 * 1024);
    QElapsedTimer clock;
    for (auto _ : state) {
        clock.start();
        const QList<ParsedMarkdownBlock> blocks = MarkdownArticleRenderer::parseBlocks(body);
        std::vector<InlineMarkdown::Result> rows;
        rows.reserve(blocks.size());
        for (const ParsedMarkdownBlock &block : blocks)
            rows.push_back(InlineMarkdown::convert(block.text));
        benchmark::DoNotOptimize(rows.data());
        state.counters["loop_ms"] = clock.nsecsElapsed() / 1e6;
    }
    state.counters["peak_MB"] = bench::statusMegabytes(QStringLiteral("self"), "VmHWM");
    state.SetBytesProcessed(state.iterations() * body.size());
}

const bool shapesRegistered = [] {
    for (const Shape &s : shapes) {
        benchmark::RegisterBenchmark((QByteArray("shape/") + s.name).constData(), shape, s)
            ->Arg(1)
            ->Arg(4)
            ->Arg(8)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
