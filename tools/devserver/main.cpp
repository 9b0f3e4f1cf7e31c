// tunora-devserver: the app's hosted services over a generated demo catalogue, on 127.0.0.1.

#include "DevServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QDir>
#include <QSocketNotifier>

#include <chrono>
#include <memory>
#include <optional>

#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Ends of the socket pair that carries a signal into the event loop: the handler writes to [0], a
// notifier watches [1]. At file scope because a signal handler gets nothing but the signal's
// number. Both stay -1 until quitOnSignals makes the pair.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls are allowed. Calling Qt from here
// could deadlock or corrupt its state, so it writes one byte with write(), which is allowed, and
// leaves the quitting to the notifier in quitOnSignals.
void forwardSignal(int)
{
    const char byte = 1;
    // The byte's value carries nothing; that the other end becomes readable is the message. The
    // handler could do nothing about a failed write, so the result is dropped.
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

// Tests expire codes and tokens without waiting: each "advance <seconds>" line on standard input
// moves the sign-in service's clock on, and is acknowledged on standard output. "drop-sockets"
// closes the platform's realtime sockets, as a restart would. "hold-realtime" keeps the realtime
// route's thread busy until "release-realtime"; "hold-realtime-serving" lets it read its sockets but
// serve nothing until "release-realtime-serving". "realtime-counts" tells the realtime sockets open,
// the senders among them not read from, and of those the ones held for what their user sent, and
// the sockets waiting for room to read a large frame. "realtime-shares" tells the users each turn
// of the route served since the last time it was asked (nothing the first time), in order, turns
// apart by " | ", users by ",".
void takeClockCommands(tunora::devserver::DevServer &server, QCoreApplication &app)
{
    // Owned by app, as is the connection's context, so the commands run on the main thread inside
    // the event loop. The lambda holds server by reference, so server has to live for as long as
    // the loop runs.
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    // Bytes read but not yet ended by a newline. Shared with the lambda because it has to outlast
    // this function and keep half a line from one read to the next: "adva" and then "nce 5\n" make
    // one command.
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&server, notifier, pending] {
        char buffer[256];
        // Reads the descriptor directly, not through stdio, whose own buffer could swallow lines
        // that the notifier would then not report. A line longer than the buffer just takes
        // several reads.
        const auto count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            // At end of input the descriptor stays readable, so a notifier left on would fire
            // without pause. The server runs on without further commands, and a last line with no
            // newline is not carried out.
            notifier->setEnabled(false);
            return;
        }
        pending->append(buffer, count);
        // One read may bring several lines. With "drop-sockets\nadvance 5\n" pending, end is 12
        // and 13 bytes go, newline included; then end is 9 and 10 bytes go, which leaves nothing.
        // The line is removed before it is acted on, so each continue below moves on to the next
        // one.
        for (qsizetype end; (end = pending->indexOf('\n')) >= 0;) {
            const QByteArray line = pending->left(end).trimmed();
            pending->remove(0, end + 1);
            // A test holds the realtime route's thread busy, to see the rest of the server answer:
            // acknowledged from that thread once it is held.
            if (line == "hold-realtime") {
                // The acknowledgement is the callback's to print, not this branch's: a line
                // printed here would say only that the hold was asked for.
                server.holdRealtime([] {
                    std::printf("realtime held\n");
                    std::fflush(stdout);
                });
                continue;
            }
            if (line == "release-realtime") {
                server.releaseRealtime();
                std::printf("realtime released\n");
                std::fflush(stdout);
                continue;
            }
            // Commands are compared whole, so these longer names are not caught by the
            // "hold-realtime" and "release-realtime" checks above. The first word then tells which
            // of the two it is.
            if (line == "hold-realtime-serving" || line == "release-realtime-serving") {
                const bool hold = line.startsWith("hold");
                if (hold)
                    server.holdRealtimeServing();
                else
                    server.releaseRealtimeServing();
                std::printf(hold ? "realtime serving held\n" : "realtime serving released\n");
                // Standard output is fully buffered when it goes to a pipe, so without a flush a
                // test waiting for the acknowledgement would hang. The same holds for each reply
                // here.
                std::fflush(stdout);
                continue;
            }
            if (line == "realtime-counts") {
                const auto counts = server.realtimeCounts();
                std::printf("realtime open %d paused %d held %d waiting to read ahead %d\n", counts.open, counts.paused, counts.held,
                            counts.waitingToReadAhead);
                std::fflush(stdout);
                continue;
            }
            if (line == "realtime-shares") {
                // Turns of {a, b} and {c} print as "realtime shares a,b | c". With no turns the
                // line still comes, with nothing after the prefix, so the reader gets its answer
                // either way.
                QStringList turns;
                for (const QStringList &users : server.realtimeSharesServed())
                    turns.append(users.join(QLatin1Char(',')));
                std::printf("realtime shares %s\n", qPrintable(turns.join(QStringLiteral(" | "))));
                std::fflush(stdout);
                continue;
            }
            if (line == "drop-sockets") {
                server.dropSockets();
                std::printf("sockets dropped\n");
                std::fflush(stdout);
                continue;
            }
            bool ok = false;
            // The prefix is 8 characters with its space, so "advance 90" leaves "90". ok stays
            // false for a line without the prefix, and toUInt clears it for "advance -5" or
            // "advance 1.5", so the clock is not moved back from here. "advance 0" is accepted.
            const uint seconds = line.startsWith("advance ") ? line.mid(8).toUInt(&ok) : 0;
            if (!ok) {
                // Goes to standard error, so that standard output carries no reply a test could
                // take for an acknowledgement. An empty line ends up here too.
                std::fprintf(stderr, "tunora-devserver: unknown clock command %s\n", line.constData());
                continue;
            }
            // Moved before the acknowledgement is printed, so a test that has read the reply can
            // count on the new time.
            server.advanceClock(std::chrono::seconds(seconds));
            std::printf("clock advanced by %u s\n", seconds);
            std::fflush(stdout);
        }
    });
}

// Leaves the event loop on SIGINT, SIGTERM or SIGHUP, so that the server shuts down cleanly.
void quitOnSignals(QCoreApplication &app)
{
    // The pair has to exist before the handlers are installed, or a signal in between would be
    // written to descriptor -1 and lost. If it can't be made, no handler is installed and the
    // signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // The byte is not read, so the socket stays readable; left on, the notifier would fire
        // again while the loop winds down.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are restarted where the system allows it, instead of
    // failing with EINTR in code that may not expect it.
    action.sa_flags = SA_RESTART;
    // The handlers stay in place after the first signal, so a second Ctrl+C during shutdown only
    // writes another byte and does not cut the shutdown short.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    // The realtime route's buffers are many and a message large (up to 1 MiB each): left to
    // itself, the allocator raises the size it maps apart each time such a buffer is freed, and
    // from then on keeps them in its heap, which it rarely hands back. Mapped apart, each goes back
    // when freed: ten users' writers of the largest messages peaked 25-30 MB lower.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tunora-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the Tunora app's data API, search and recommendations workers, web API and media "
        "over HTTPS on 127.0.0.1, from a generated demo catalogue."));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"),
        QStringLiteral("Folder made by the set-up: catalogue.sqlite, media/, tls/ and the credential files."),
        QStringLiteral("folder"));
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port on 127.0.0.1; 0 picks a free one."), QStringLiteral("port"), QStringLiteral("8443"));
    // The file options have no default value in the parser, because theirs depends on --data. The
    // brackets only show it in the help; fileOption below fills it in.
    const QCommandLineOption keyOption(QStringLiteral("publishable-key-file"),
        QStringLiteral("File holding the data API's publishable key [<data>/publishable-key]."), QStringLiteral("file"));
    const QCommandLineOption usersOption(QStringLiteral("users"),
        QStringLiteral("The sign-in service's accounts [<data>/users.json]."), QStringLiteral("file"));
    const QCommandLineOption newsOption(QStringLiteral("news"),
        QStringLiteral("The news articles and their comments [<data>/news.json]."), QStringLiteral("file"));
    const QCommandLineOption codeLifetimeOption(QStringLiteral("code-lifetime"),
        QStringLiteral("Seconds an e-mail code stays good."), QStringLiteral("seconds"), QStringLiteral("600"));
    const QCommandLineOption tokenLifetimeOption(QStringLiteral("session-token-lifetime"),
        QStringLiteral("Seconds a session token stays good."), QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption authSettingsOption(QStringLiteral("auth-settings"),
        QStringLiteral("Sign-up requirements beyond the e-mail address, comma-separated, from username, first_name, "
                       "last_name, password and terms."), QStringLiteral("list"), QStringLiteral("username,terms"));
    const QCommandLineOption certificateOption(QStringLiteral("certificate"),
        QStringLiteral("Server certificate, PEM [<data>/tls/server.pem]."), QStringLiteral("file"));
    const QCommandLineOption privateKeyOption(QStringLiteral("private-key"),
        QStringLiteral("Server private key, PEM [<data>/tls/server.key]."), QStringLiteral("file"));
    const QCommandLineOption handshakeTimeoutOption(QStringLiteral("handshake-timeout"),
        QStringLiteral("Seconds a connection may take to finish its TLS handshake."), QStringLiteral("seconds"),
        QStringLiteral("10"));
    const QCommandLineOption clockControlOption(QStringLiteral("clock-control"),
        QStringLiteral("For tests: read \"advance <seconds>\" lines on standard input and move the sign-in "
                       "service's clock on by that much."));
    const QCommandLineOption eventsOption(QStringLiteral("events"),
        QStringLiteral("The events, their days counted from today [<data>/events.json]."), QStringLiteral("file"));
    const QCommandLineOption todayOption(QStringLiteral("today"),
        QStringLiteral("For tests: the UTC day, yyyy-MM-dd, the events' days count from [the server's]."),
        QStringLiteral("day"));
    const QCommandLineOption orvoTokenLifetimeOption(QStringLiteral("orvo-token-lifetime"),
        QStringLiteral("Seconds an access token of the platform under /orvo stays good."), QStringLiteral("seconds"),
        QStringLiteral("900"));
    const QCommandLineOption orvoJwkLagOption(QStringLiteral("orvo-jwk-lag"),
        QStringLiteral("The /orvo data API refuses each new token's first N requests with \"jwk not found\"."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption orvoPausedOption(QStringLiteral("orvo-paused"),
        QStringLiteral("Every /orvo route answers 423, as a paused project does."));
    const QCommandLineOption onlyPlayableOption(QStringLiteral("only-playable-songs"),
        QStringLiteral("Leaves out the songs made with an audio fault (for the downloads' tests), as the demo does."));
    // An option missing from this list would be refused as unknown by process(), and isSet() and
    // value() would not find it.
    parser.addOptions({dataOption, portOption, keyOption, usersOption, newsOption, codeLifetimeOption, tokenLifetimeOption,
                       authSettingsOption, certificateOption, privateKeyOption, clockControlOption, eventsOption,
                       todayOption, handshakeTimeoutOption, orvoTokenLifetimeOption, orvoJwkLagOption,
                       orvoPausedOption, onlyPlayableOption});
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // declared above.
    parser.process(app);

    if (!parser.isSet(dataOption)) {
        std::fprintf(stderr, "tunora-devserver: --data is required\n");
        // Bad arguments end with status 2, a server that fails to start with status 1, so a
        // calling script can tell them apart.
        return 2;
    }
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // Checked before the cast to 16 bits, which would wrap: 65536 would become 0 and quietly pick
    // a free port, 70000 would become 4464.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "tunora-devserver: --port must be a number from 0 to 65535\n");
        return 2;
    }
    const QDir data(parser.value(dataOption));
    // A path given on the command line is passed on as it stands, not looked up in the data
    // folder; only the fallback is taken from there.
    const auto fileOption = [&](const QCommandLineOption &option, const QString &fallback) {
        return parser.isSet(option) ? parser.value(option) : data.filePath(fallback);
    };

    tunora::devserver::DevServer::Settings settings;
    settings.dataDirectory = data.absolutePath();
    settings.port = static_cast<quint16>(port);
    settings.publishableKeyFile = fileOption(keyOption, QStringLiteral("publishable-key"));
    settings.usersFile = fileOption(usersOption, QStringLiteral("users.json"));
    settings.newsFile = fileOption(newsOption, QStringLiteral("news.json"));
    settings.eventsFile = fileOption(eventsOption, QStringLiteral("events.json"));
    // Only the default path may be missing. A file named with --events keeps its path even if it
    // doesn't exist, so a mistyped name is not mistaken for a folder without events.
    if (!parser.isSet(eventsOption) && !QFileInfo::exists(settings.eventsFile))
        settings.eventsFile.clear(); // a data folder made before events were seeded
    if (parser.isSet(todayOption)) {
        settings.today = QDate::fromString(parser.value(todayOption), QStringLiteral("yyyy-MM-dd"));
        // fromString gives an invalid date for a wrong format and for a day that doesn't exist,
        // such as 2025-02-30. Without the option, settings.today keeps its initial value.
        if (!settings.today.isValid()) {
            std::fprintf(stderr, "tunora-devserver: --today must be a day, yyyy-MM-dd\n");
            return 2;
        }
    }
    // Gives nothing for text that isn't a whole number, for a negative one and for 0, so the
    // callers need a single check. An option left out yields its declared default, such as 600 for
    // the code lifetime.
    const auto seconds = [&](const QCommandLineOption &option) {
        bool ok = false;
        const uint value = parser.value(option).toUInt(&ok);
        return ok && value > 0 ? std::optional<std::chrono::seconds>(value) : std::nullopt;
    };
    const auto codeLifetime = seconds(codeLifetimeOption);
    const auto tokenLifetime = seconds(tokenLifetimeOption);
    const auto orvoTokenLifetime = seconds(orvoTokenLifetimeOption);
    if (!codeLifetime || !tokenLifetime || !orvoTokenLifetime) {
        std::fprintf(stderr, "tunora-devserver: lifetimes must be whole seconds above 0\n");
        return 2;
    }
    const auto handshakeTimeout = seconds(handshakeTimeoutOption);
    if (!handshakeTimeout) {
        std::fprintf(stderr, "tunora-devserver: --handshake-timeout must be whole seconds above 0\n");
        return 2;
    }
    settings.handshakeTimeout = *handshakeTimeout;
    settings.auth.codeLifetime = *codeLifetime;
    settings.auth.sessionTokenLifetime = *tokenLifetime;
    // Starts from an empty list, so the option alone decides: an empty --auth-settings asks for
    // nothing beyond the e-mail address.
    settings.auth.requirements.clear();
    static const QStringList known{QStringLiteral("username"), QStringLiteral("first_name"), QStringLiteral("last_name"),
                                   QStringLiteral("password"), QStringLiteral("terms")};
    // Empty parts are skipped and spaces trimmed, so "username, terms," gives username and terms.
    // An unknown name stops the start, so a typing mistake can't silently drop a requirement.
    for (const QString &requirement : parser.value(authSettingsOption).split(u',', Qt::SkipEmptyParts)) {
        if (!known.contains(requirement.trimmed())) {
            std::fprintf(stderr, "tunora-devserver: unknown sign-up requirement %s\n", qPrintable(requirement));
            return 2;
        }
        settings.auth.requirements.append(requirement.trimmed());
    }
    settings.orvo.tokenLifetime = *orvoTokenLifetime;
    bool lagOk = false;
    // Read as a signed number, so that "-1" parses and is then refused by the range check.
    settings.orvo.jwkLag = parser.value(orvoJwkLagOption).toInt(&lagOk);
    if (!lagOk || settings.orvo.jwkLag < 0) {
        std::fprintf(stderr, "tunora-devserver: --orvo-jwk-lag must be a whole number from 0\n");
        return 2;
    }
    settings.orvo.paused = parser.isSet(orvoPausedOption);
    settings.onlyPlayableSongs = parser.isSet(onlyPlayableOption);
    settings.certificateFile = fileOption(certificateOption, QStringLiteral("tls/server.pem"));
    settings.privateKeyFile = fileOption(privateKeyOption, QStringLiteral("tls/server.key"));

    // Made after app, so it is destroyed before it, while the Qt application object still exists.
    tunora::devserver::DevServer server(settings);
    try {
        server.start();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tunora-devserver: %s\n", error.what());
        return 1;
    }
    std::printf("Tunora devserver listening on %s\n", qPrintable(server.origin().toString()));
    std::printf("Sign-in provider pages on %s\n", qPrintable(server.providerOrigin().toString()));
    // Flushed because a script that started the server through a pipe may be waiting for these
    // lines, and exec() below doesn't return until shutdown.
    std::fflush(stdout);

    // A signal that comes after this call but before exec() isn't lost: its byte waits in the
    // socket, and the notifier fires once the loop runs.
    quitOnSignals(app);
    // Without --clock-control, standard input is left alone here.
    if (parser.isSet(clockControlOption))
        takeClockCommands(server, app);
    return QCoreApplication::exec();
}
