// Resident memory over many catalogue searches, to find what a search keeps after it ends.
// Start tools/devserver first, then:
//   tunora_search_memory <host:port> <publishable key> <fallback|worker>[-cancelling] <searches> [ca.pem]
// It searches the data API (no search worker configured) or the search worker, one search after
// another with a changing text (with -cancelling, every other one stopped within a few
// milliseconds, as a search field does), and prints the resident set every tenth of the run.
// With ca.pem the devserver's authority is trusted through TUNORA_EXTRA_CA_CERTS; to trust it as
// a user's system would, without the argument, run it under bench/with-system-ca.sh <ca.pem>.
#include "ProcessMemory.h"
#include "SupabaseCatalogRepository.h"
#include "URLSessionHTTPClient.h"
#include "UserFacingError.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace tunora;

using tunora::bench::residentMegabytes;

namespace {

QCoro::Task<int> run(SupabaseCatalogRepository repository, int searches, bool cancelling)
{
    const QStringList words{"kigali", "love", "imvura", "rain", "hymn", "nights", "afrobeat", "motari"};
    // Texts of every kind a user could type: letters, digits, the filters' own syntax, accents.
    const QString characters = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789 %_*\\\"'(),.:&=#+\u00e9\u0131\u00fc\u4e2d");
    quint32 state = 12345;
    int failures = 0;
    for (int i = 0; i < searches; ++i) {
        QString text = words.at(i % words.size());
        if (i % 2 == 1) {
            text.clear();
            for (int length = 1 + int(state % 12); length > 0; --length) {
                state = state * 1664525u + 1013904223u;
                text += characters.at(int((state >> 8) % quint32(characters.size())));
            }
        }
        try {
            // As a search field does when the text changes again: every other search is stopped
            // while its reads are under way.
            std::stop_source stop;
            auto search = repository.search(text, stop.get_token());
            if (cancelling && i % 2 == 0) {
                QTimer::singleShot(int(state % 4), [&stop] { stop.request_stop(); });
            }
            co_await search;
        } catch (const Cancelled &) {
        } catch (const std::exception &error) {
            if (++failures <= 3)
                std::fprintf(stderr, "search failed: %s\n", error.what());
        }
        if ((i + 1) % std::max(1, searches / 10) == 0)
            std::printf("%8d searches  %7.1f MB resident\n", i + 1, residentMegabytes());
    }
    co_return failures;
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <host:port> <publishable key> <fallback|worker> <searches> [ca.pem]\n", argv[0]);
        return 2;
    }
    if (argc > 5)
        qputenv("TUNORA_EXTRA_CA_CERTS", argv[5]);
    AppConfiguration configuration;
    configuration.supabaseURL = QUrl(QStringLiteral("https://") + QString::fromLocal8Bit(argv[1]));
    configuration.supabaseKey = QString::fromLocal8Bit(argv[2]);
    if (QByteArray(argv[3]).startsWith("worker"))
        configuration.searchAPIURL = configuration.supabaseURL;
    const int searches = QByteArray(argv[4]).toInt();
    std::printf("%8d searches  %7.1f MB resident\n", 0, residentMegabytes());
    const bool cancelling = QByteArray(argv[3]).endsWith("-cancelling");
    const int failures = QCoro::waitFor(
        run(SupabaseCatalogRepository(configuration, std::make_shared<URLSessionHTTPClient>()), searches, cancelling));
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
