/*
 * Drives the desktop and the compact search model by setting their properties, moving a
 * hand-driven clock past the typing pause, and answering or failing the request that a scripted
 * repository then holds. A request test sets a query, advances 250 ms (desktop) or 300 ms
 * (compact), polls until the request shows in the repository, answers it and polls until the model
 * settles. Plain comparisons check what must hold at once; the polling ones cover work that needs
 * the event loop. The remaining tests are tables over static functions, where neither clock nor
 * request takes part.
 */
#include "CatalogError.h"
#include "GenreCardModel.h"
#include "MacSearchViewModel.h"
#include "ManualClock.h"
#include "MusicLibrary.h"
#include "ResultTab.h"
#include "ScriptedSearchRepository.h"
#include "WaitFor.h"
#include "SearchFilter.h"
#include "SearchViewModel.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using namespace tunora;
using namespace tunora::test;

using Sections = MacSearchViewModel::Sections;
using PageState = SearchViewModel::PageState;
// Test tables keep their cells by meta type, so the types used as columns are declared to Qt here.
// The macro specialises a template and has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(tunora::SearchFilter)
Q_DECLARE_METATYPE(Sections)
Q_DECLARE_METATYPE(std::optional<tunora::HomeCatalog>)
Q_DECLARE_METATYPE(tunora::SearchCatalog)

namespace {

// Everything but the genres is derived from the id: "s0" gives the slug "s0-slug" and the title
// "Title s0". A genre left out stays unset, which is a different case from passing an empty
// string, as genreCards_data() does.
Song song(const QString &id, std::optional<QString> primary = std::nullopt, std::optional<QString> secondary = std::nullopt)
{
    Song song;
    song.id = id;
    song.slug = id + QStringLiteral("-slug");
    song.title = QStringLiteral("Title ") + id;
    song.primaryGenre = std::move(primary);
    song.secondaryGenre = std::move(secondary);
    return song;
}

Artist artist(const QString &id)
{
    Artist artist;
    artist.id = id;
    artist.name = QStringLiteral("Artist ") + id;
    artist.slug = id;
    return artist;
}

// Ids count up from s0 and a0, and the same counts give equal answers whatever the query; the
// tests for an unchanged answer depend on that. topResults stays empty, so the compact page's top
// tab has no rows after such an answer, even with songs in it.
SearchCatalog answerWith(int songs, int artists = 0)
{
    SearchCatalog answer;
    for (int i = 0; i < songs; ++i)
        answer.songs.append(song(QStringLiteral("s%1").arg(i), QStringLiteral("Gospel")));
    for (int i = 0; i < artists; ++i)
        answer.artists.append(::artist(QStringLiteral("a%1").arg(i)));
    return answer;
}

SearchSuggestion suggestion(const QString &id, const QString &type = QStringLiteral("song"))
{
    return SearchSuggestion{id, QStringLiteral("label ") + id, type};
}

// Keeps the order of the list, so comparing the names checks the order of the genres as well as
// their presence.
QStringList namesOf(const QList<RwandanGenre> &genres)
{
    QStringList names;
    for (const RwandanGenre &genre : genres)
        names.append(genre.name);
    return names;
}

QStringList namesOf(const QList<GenreCardModel> &cards)
{
    QStringList names;
    for (const GenreCardModel &card : cards)
        names.append(card.name);
    return names;
}

// Keeps the order too: a suggestion in the wrong place fails the comparison just like a missing
// one.
QStringList idsOf(const QList<SearchSuggestion> &suggestions)
{
    QStringList ids;
    for (const SearchSuggestion &entry : suggestions)
        ids.append(entry.id);
    return ids;
}

} // namespace

// The two search pages' models on a manual clock over a scripted catalogue: when a search is
// sent, which answer may land, what shows, and the text rules behind the genres.
class SearchModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() before and cleanup() after each test function, and for a table once for
    // each row, so no row sees requests or clock time left by another.
    void init();
    void cleanup();

    void typingSendsOneRequestAfterTheLastKey();
    void editsThatLeaveTheKeySendNothing_data();
    void editsThatLeaveTheKeySendNothing();
    void aLateAnswerIsDropped();
    void cancellationIsNeverShown();
    void aFailureSurvivesAFilterChange();
    void comingBackSearchesAgain();
    void resultsStayWhileTheirQuerySearchesAgain_data();
    void resultsStayWhileTheirQuerySearchesAgain();
    void returnTriesAFailedSearchAgain();
    void matchingGenres_data();
    void matchingGenres();
    void sectionsByFilterAndAnswer_data();
    void sectionsByFilterAndAnswer();
    void filtersAndTabsBuildOnlyFromTheirRawValues();
    void popularSearchesFindSomethingLocally();

    void compactSearchWaitsForAPause();
    void compactDropsAnswersForAnotherText();
    void compactRetrySearchesAtOnce();
    void compactPageStates();
    void genreCards_data();
    void genreCards();
    void visibleSuggestions_data();
    void visibleSuggestions();
    void blankness_data();
    void blankness();

private:
    std::unique_ptr<MacSearchViewModel> makeDesktop();
    std::unique_ptr<SearchViewModel> makeCompact();
    void type(QObject *model, const QString &word, std::chrono::milliseconds pause);

    // Declared in the order they are built. The models get the clock and the library as plain
    // pointers, so these must outlive each model; the models are locals of the tests and are gone
    // before cleanup() runs.
    std::unique_ptr<ManualClock> m_clock;
    // Shared with the library, while the tests keep this handle to read the log of sent queries
    // and to answer the requests that wait.
    std::shared_ptr<ScriptedSearchRepository> m_repository;
    std::unique_ptr<MusicLibrary> m_library;
};

// A fresh repository starts with an empty query log, which lets the tests compare the whole log or
// its size instead of a difference.
void SearchModelTest::init()
{
    m_clock = std::make_unique<ManualClock>();
    m_repository = std::make_shared<ScriptedSearchRepository>();
    // Only the catalogue repository is given; the library's other four collaborators are null, as
    // searching and the home load do without them here.
    m_library = std::make_unique<MusicLibrary>(m_repository, nullptr, nullptr, nullptr, nullptr);
}

// Takes things down in the reverse order of init(): the library first, since it uses the
// repository.
void SearchModelTest::cleanup()
{
    m_library.reset();
    m_repository.reset();
    m_clock.reset();
}

// Returns a model that is already on screen with an empty query. Going on screen comes last
// because that is what starts a search, and the clock and library have to be in place by then.
std::unique_ptr<MacSearchViewModel> SearchModelTest::makeDesktop()
{
    auto model = std::make_unique<MacSearchViewModel>();
    model->setClock(m_clock.get());
    // A fixed locale keeps the compared messages and the case rules independent of the machine
    // that runs the test.
    model->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    model->setLibrary(m_library.get());
    model->setIsOnScreen(true);
    return model;
}

// Same order as makeDesktop(). Going on screen also starts the home load behind the genre cards,
// so a test that wants to hold that load must call hold() before it calls this.
std::unique_ptr<SearchViewModel> SearchModelTest::makeCompact()
{
    auto model = std::make_unique<SearchViewModel>();
    model->setClock(m_clock.get());
    model->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    model->setLibrary(m_library.get());
    model->setIsOnScreen(true);
    return model;
}

// Types `word` one letter at a time, `pause` apart.
void SearchModelTest::type(QObject *model, const QString &word, std::chrono::milliseconds pause)
{
    // The letters are added to the text already in the field: with "go" there, typing "sp" sets
    // "gos" and then "gosp". The property is set by name so that one helper serves both models.
    const QString before = model->property("query").toString();
    for (qsizetype i = 1; i <= word.size(); ++i) {
        model->setProperty("query", before + word.left(i));
        // No time passes after the last letter, so the caller measures the whole pause from there.
        // "gospel" at 100 ms takes five steps, 500 ms in all.
        if (i < word.size())
            m_clock->advance(pause);
    }
}

// Pins the desktop pause to 250 ms after the last key. The letters come 100 ms apart, so each one
// restarts the pause before it can run out, and none of the shorter texts is sent.
void SearchModelTest::typingSendsOneRequestAfterTheLastKey()
{
    auto model = makeDesktop();
    // The empty key on arrival sends nothing.
    QVERIFY(!model->isSearching());
    type(model.get(), QStringLiteral("gospel"), 100ms);
    // The model counts as searching from the first key, through the pause, and not just once a
    // request is out.
    QVERIFY(model->isSearching());
    QCOMPARE(model->trimmedQuery(), QStringLiteral("gospel"));
    // 249 ms sends nothing and one more sends the request, so a pause that is shorter or longer by
    // a single millisecond fails here.
    m_clock->advance(249ms);
    QCOMPARE(m_repository->queries, QStringList());
    m_clock->advance(1ms);
    QTRY_COMPARE(m_repository->queries, QStringList{QStringLiteral("gospel")});

    QVERIFY(m_repository->answer(QStringLiteral("gospel"), answerWith(3, 1)));
    QTRY_VERIFY(!model->isSearching());
    QCOMPARE(model->songs()->count(), 3);
    QCOMPARE(model->topSong().value(QStringLiteral("id")).toString(), QStringLiteral("s0"));
    QCOMPARE(model->artists().size(), 1);
    QVERIFY(!model->hasError());
    // Four more pauses' worth of time shows that a landed answer does not set off another request.
    m_clock->advance(1s);
    QCOMPARE(m_repository->queries.size(), 1);
}

// The key of a desktop search is the trimmed text. Here "sent" is the whole query log expected
// after both edits: "\t gospel\n" trims to the key already answered, and text made only of white
// space trims to the empty key, which is not sent.
void SearchModelTest::editsThatLeaveTheKeySendNothing_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QStringList>("sent");

    QTest::newRow("a trailing space") << "gospel" << "gospel " << QStringList{"gospel"};
    QTest::newRow("padding at both ends") << "gospel" << "\t gospel\n" << QStringList{"gospel"};
    QTest::newRow("spaces only") << "   " << "    " << QStringList{};
    QTest::newRow("line breaks only") << "\n" << "\r\n\t" << QStringList{};
}

void SearchModelTest::editsThatLeaveTheKeySendNothing()
{
    QFETCH(QString, first);
    QFETCH(QString, then);
    QFETCH(QStringList, sent);
    auto model = makeDesktop();
    model->setQuery(first);
    m_clock->advance(250ms);
    // A row that expects no request has nothing to answer, and waiting for one would run into the
    // polling timeout.
    if (!sent.isEmpty()) {
        QTRY_COMPARE(m_repository->queries.size(), 1);
        m_repository->answer(sent.first(), answerWith(1));
        QTRY_VERIFY(!model->isSearching());
    }
    model->setQuery(then);
    m_clock->advance(1s);
    // Lets queued work run before checking that nothing was sent; without it a request still on
    // its way would go unnoticed.
    QCoreApplication::processEvents();
    QCOMPARE(m_repository->queries, sent);
    QVERIFY(!model->isSearching());
    // Trimming touches the key alone. The field keeps the text as typed, or the user's spaces
    // would vanish while typing.
    QCOMPARE(model->query(), then);
}

// Each answer has its own song count (5, 2, 4), so the count shown tells which answer landed. The
// first half has the old answer come before the new one, the second half has the old failure come
// after it.
void SearchModelTest::aLateAnswerIsDropped()
{
    // A transport that answers although the run was stopped: the answer must not land.
    m_repository->ignoresStop = true;
    auto model = makeDesktop();
    model->setQuery(QStringLiteral("gos"));
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->queries, QStringList{QStringLiteral("gos")});
    model->setQuery(QStringLiteral("gospel"));
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->queries.size(), 2);

    // "gos" answers while "gospel" is under way: still searching, nothing shown.
    m_repository->answer(QStringLiteral("gos"), answerWith(5));
    // One request left means "gos" has been taken and only "gospel" still waits. The event loop
    // then gets a turn, so that a wrongly accepted answer would have time to show.
    QTRY_COMPARE(m_repository->waiting(), 1);
    QCoreApplication::processEvents();
    QVERIFY(model->isSearching());
    QCOMPARE(model->songs()->count(), 0);

    m_repository->answer(QStringLiteral("gospel"), answerWith(2));
    QTRY_VERIFY(!model->isSearching());
    QCOMPARE(model->songs()->count(), 2);

    // And a failure that comes after a newer answer changes nothing either.
    model->setQuery(QStringLiteral("amahoro"));
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->queries.size(), 3);
    model->setQuery(QStringLiteral("gospel"));
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->queries.size(), 4);
    // The newer request is answered first, while "amahoro" still waits, so its failure reaches a
    // model that is no longer searching.
    m_repository->answer(QStringLiteral("gospel"), answerWith(4));
    QTRY_VERIFY(!model->isSearching());
    m_repository->fail(QStringLiteral("amahoro"), CatalogError::server(500));
    QTRY_COMPARE(m_repository->waiting(), 0);
    QCoreApplication::processEvents();
    QVERIFY(!model->hasError());
    QCOMPARE(model->songs()->count(), 4);
}

// Stopping a request ends it inside the model as well, and that end must not be taken for a failed
// search. Both ways of stopping are tried: leaving the screen, and typing a new key.
void SearchModelTest::cancellationIsNeverShown()
{
    auto model = makeDesktop();
    model->setQuery(QStringLiteral("gospel"));
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);

    // Leaving the screen stops the request: no message, and nothing else written.
    model->setIsOnScreen(false);
    // The count falls to zero although the test answered nothing, so it was the stop that ended
    // the request.
    QTRY_COMPARE(m_repository->waiting(), 0);
    QCoreApplication::processEvents();
    QVERIFY(!model->hasError());
    QCOMPARE(model->songs()->count(), 0);

    // A new key stops the run in its pause and during its request alike.
    model->setIsOnScreen(true);
    // Coming back on screen is enough to start the query again; it is not set a second time.
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    model->setQuery(QStringLiteral("gakondo"));
    QTRY_COMPARE(m_repository->waiting(), 0);
    QCoreApplication::processEvents();
    QVERIFY(!model->hasError());
    // The new query is in its pause. The clock has not moved since, so "gakondo" is missing from
    // the log below while the model already counts as searching.
    QVERIFY(model->isSearching());
    QCOMPARE(m_repository->queries, (QStringList{"gospel", "gospel"}));
}

// A message belongs to its query and not to the filter: choosing another filter only changes which
// part of the held answer shows, so it neither clears the message nor sends a request.
void SearchModelTest::aFailureSurvivesAFilterChange()
{
    auto model = makeDesktop();
    model->setQuery(QStringLiteral("gospel"));
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->answer(QStringLiteral("gospel"), answerWith(2));
    QTRY_VERIFY(!model->isSearching());

    model->setQuery(QStringLiteral("gospel choir"));
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->fail(QStringLiteral("gospel choir"), CatalogError::server(500));
    QTRY_VERIFY(model->hasError());
    QCOMPARE(model->errorMessage(), QStringLiteral("The catalog request failed (500)."));
    QVERIFY(!model->isSearching());
    // The answer before stays, behind the message.
    QCOMPARE(model->songs()->count(), 2);

    model->setSelectedFilter(SearchFilter::songs);
    model->setSelectedFilter(SearchFilter::artists);
    QVERIFY(model->hasError());
    // Two queries were typed and two requests went out; the filter changes added none.
    QCOMPARE(m_repository->queries.size(), 2);

    // An edit replaces the message with the searching row at once.
    model->setQuery(QStringLiteral("gospel"));
    QVERIFY(!model->hasError());
    QVERIFY(model->isSearching());
}

// After a failure the key is unchanged, so an edit that trims to the same text cannot start the
// search again. searchAgain() is the way round that: it starts a run for the key it already has.
void SearchModelTest::returnTriesAFailedSearchAgain()
{
    auto model = makeDesktop();
    model->setQuery(QStringLiteral("gospel"));
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->fail(QStringLiteral("gospel"), CatalogError::server(503));
    QTRY_VERIFY(model->hasError());
    // A space at an end is the same search: no new request.
    model->setQuery(QStringLiteral("gospel "));
    m_clock->advance(250ms);
    QCoreApplication::processEvents();
    QCOMPARE(m_repository->queries.size(), 1);
    QVERIFY(model->hasError());

    model->searchAgain();
    // The message goes at once, but the run still waits out the ordinary 250 ms pause, unlike
    // retry() on the compact page.
    QVERIFY(!model->hasError());
    QVERIFY(model->isSearching());
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    // The field holds "gospel " by now, yet the text sent is the trimmed one.
    QCOMPARE(m_repository->queries, (QStringList{"gospel", "gospel"}));
    m_repository->answer(QStringLiteral("gospel"), answerWith(2));
    QTRY_VERIFY(!model->isSearching());
    QVERIFY(!model->hasError());
    QCOMPARE(model->songs()->count(), 2);

    // Off screen, Return sends nothing.
    model->setIsOnScreen(false);
    model->searchAgain();
    m_clock->advance(250ms);
    QCoreApplication::processEvents();
    QCOMPARE(m_repository->queries.size(), 2);
}

// A finished search runs again on return, even though its answer is still held. One song before
// and three after show that the new answer replaced the old one.
void SearchModelTest::comingBackSearchesAgain()
{
    auto model = makeDesktop();
    model->setQuery(QStringLiteral("gospel"));
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->answer(QStringLiteral("gospel"), answerWith(1));
    QTRY_VERIFY(!model->isSearching());

    model->setIsOnScreen(false);
    // Time spent off screen must send nothing. The log compared below would hold a third entry if
    // it did.
    m_clock->advance(1s);
    model->setIsOnScreen(true);
    QVERIFY(model->isSearching());
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->queries, (QStringList{"gospel", "gospel"}));
    m_repository->answer(QStringLiteral("gospel"), answerWith(3));
    QTRY_VERIFY(!model->isSearching());
    QCOMPARE(model->songs()->count(), 3);
}

// An answer counts as changed by its content, not by its query. The first answer has two songs, so
// a second one with two is equal and gives no change, even for "amahoro", while three or four
// songs give exactly one.
void SearchModelTest::resultsStayWhileTheirQuerySearchesAgain_data()
{
    QTest::addColumn<bool>("leaves");        // the page goes off screen and comes back
    QTest::addColumn<QString>("query");      // the query searched after the first answer
    QTest::addColumn<int>("songsAfter");     // the songs of the second answer
    QTest::addColumn<bool>("showsSearching"); // while the second search runs
    QTest::addColumn<int>("resultChanges");  // when the second answer comes
    QTest::addRow("back to the page, the same answer") << true << "gospel" << 2 << false << 0;
    QTest::addRow("back to the page, a new answer") << true << "gospel" << 3 << false << 1;
    QTest::addRow("Return on the same query") << false << "gospel" << 2 << false << 0;
    QTest::addRow("another query") << false << "amahoro" << 2 << true << 0;
    QTest::addRow("another query, a new answer") << false << "amahoro" << 4 << true << 1;
}

void SearchModelTest::resultsStayWhileTheirQuerySearchesAgain()
{
    QFETCH(bool, leaves);
    QFETCH(QString, query);
    QFETCH(int, songsAfter);
    QFETCH(bool, showsSearching);
    QFETCH(int, resultChanges);
    auto model = makeDesktop();
    model->setQuery(QStringLiteral("gospel"));
    // On a first search there is no earlier result to keep, so the searching row shows.
    QVERIFY(model->showsSearching());
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->answer(QStringLiteral("gospel"), answerWith(2));
    QTRY_VERIFY(!model->isSearching());
    QVERIFY(!model->showsSearching());

    // The spies start after the first answer, so they count only what the second one does.
    QSignalSpy results(model.get(), &MacSearchViewModel::resultsChanged);
    QSignalSpy removed(model->songs(), &QAbstractItemModel::rowsRemoved);
    if (leaves) {
        model->setIsOnScreen(false);
        model->setIsOnScreen(true);
    } else {
        model->setQuery(query);
        // For the same query setQuery() changes nothing and this call starts the run. For another
        // query the run has already begun and is started over within its pause, so one request
        // goes out either way.
        model->searchAgain();
    }
    QVERIFY(model->isSearching());
    // isSearching() is true for each row here; showsSearching() is true only when the rows on
    // screen belong to another query.
    QCOMPARE(model->showsSearching(), showsSearching);
    QCOMPARE(model->songs()->count(), 2);
    m_clock->advance(250ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->answer(query, answerWith(songsAfter));
    QTRY_VERIFY(!model->isSearching());
    QVERIFY(!model->showsSearching());
    QCOMPARE(model->songs()->count(), songsAfter);
    QCOMPARE(results.size(), resultChanges);
    // An equal answer must leave the rows in place. Removing them and inserting the same ones
    // again would end with the right count, so the count alone does not prove it.
    if (resultChanges == 0)
        QCOMPARE(removed.size(), 0);
}

// The expected lists pin what is compared: names and subtitles, with case ignored but accents
// kept, and never ids. "kigali" is in neither of the two names it finds, so those matches come
// from the subtitles.
void SearchModelTest::matchingGenres_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("genres");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    QTest::newRow("through the subtitles") << "kigali" << english << QStringList{"Hip Hop & Drill", "Kompa & Zouk"};
    QTest::newRow("case ignored") << "GOSPEL" << english << QStringList{"Gospel"};
    QTest::newRow("ids are never matched") << "hiphop" << english << QStringList{};
    QTest::newRow("name before subtitle, table order") << "pop" << english << QStringList{"Pop & Afro-Pop"};
    QTest::newRow("accents count") << "gospél" << english << QStringList{};
    QTest::newRow("empty") << "" << english << QStringList{};
    // In Turkish a capital dotted İ is the capital of i.
    QTest::newRow("Turkish dotted capital") << "İNANGA" << turkish << QStringList{"Gakondo"};
    // Outside Turkish, the lower case of İ is an i followed by a combining dot, which is not the
    // plain i of "inanga".
    QTest::newRow("dotted capital elsewhere") << "İNANGA" << english << QStringList{};
}

void SearchModelTest::matchingGenres()
{
    QFETCH(QString, query);
    QFETCH(QLocale, locale);
    QFETCH(QStringList, genres);
    // The locale comes in through the text object, so one static function can be tried under
    // English and Turkish rules without a model.
    const LocalizedText text(locale);
    QCOMPARE(namesOf(MacSearchViewModel::matchingGenres(query, text)), genres);
}

// The five flags are, in order, genres, two that depend on songs, artists, and nothing found. The
// last is set only if all three counts are zero, whatever the filter. With the genres filter and
// two songs no flag is set at all: something was found, but the filter hides it.
void SearchModelTest::sectionsByFilterAndAnswer_data()
{
    QTest::addColumn<SearchFilter>("filter");
    QTest::addColumn<int>("songs");
    QTest::addColumn<int>("artists");
    QTest::addColumn<int>("genres");
    QTest::addColumn<Sections>("shown");

    QTest::newRow("all, three songs") << SearchFilter::all << 3 << 0 << 0 << Sections{false, true, true, false, false};
    QTest::newRow("all, everything") << SearchFilter::all << 1 << 2 << 1 << Sections{true, true, true, true, false};
    QTest::newRow("genres, songs but no genre") << SearchFilter::genres << 2 << 0 << 0 << Sections{};
    QTest::newRow("songs, only artists") << SearchFilter::songs << 0 << 2 << 0 << Sections{};
    QTest::newRow("artists, only songs") << SearchFilter::artists << 2 << 0 << 0 << Sections{};
    QTest::newRow("all, a genre alone") << SearchFilter::all << 0 << 0 << 1 << Sections{true, false, false, false, false};
    QTest::newRow("genres, a genre alone") << SearchFilter::genres << 0 << 0 << 1 << Sections{true, false, false, false, false};
    QTest::newRow("songs, a genre alone") << SearchFilter::songs << 0 << 0 << 1 << Sections{};
    QTest::newRow("artists, a genre alone") << SearchFilter::artists << 0 << 0 << 1 << Sections{};
    QTest::newRow("all, nothing") << SearchFilter::all << 0 << 0 << 0 << Sections{false, false, false, false, true};
    QTest::newRow("artists, nothing") << SearchFilter::artists << 0 << 0 << 0 << Sections{false, false, false, false, true};
}

void SearchModelTest::sectionsByFilterAndAnswer()
{
    QFETCH(SearchFilter, filter);
    QFETCH(int, songs);
    QFETCH(int, artists);
    QFETCH(int, genres);
    QFETCH(Sections, shown);
    QVERIFY(MacSearchViewModel::sections(filter, songs, artists, genres) == shown);
}

// Raw values match exactly, so another case ("genres") or a trailing space ("All ") gives no value
// rather than a default. The lists are compared whole, which fixes their order too.
void SearchModelTest::filtersAndTabsBuildOnlyFromTheirRawValues()
{
    QCOMPARE(searchFilterRawValues(), (QStringList{"All", "Songs", "Artists", "Genres"}));
    QCOMPARE(resultTabRawValues(), (QStringList{"Top Results", "Artists", "Songs"}));
    QCOMPARE(searchFilterFromRawValue(QStringLiteral("Genres")), std::optional(SearchFilter::genres));
    QCOMPARE(searchFilterFromRawValue(QStringLiteral("genres")), std::nullopt);
    QCOMPARE(searchFilterFromRawValue(QStringLiteral("All ")), std::nullopt);
    QCOMPARE(resultTabFromRawValue(QStringLiteral("Top Results")), std::optional(ResultTab::top));
    QCOMPARE(resultTabFromRawValue(QStringLiteral("top")), std::nullopt);

    // A chip's unknown text leaves the filter as it was.
    auto model = makeDesktop();
    // A known text goes first, so that the filter kept afterwards is Songs and cannot be confused
    // with one that was never set.
    model->setSelectedFilterText(QStringLiteral("Songs"));
    model->setSelectedFilterText(QStringLiteral("Everything"));
    QCOMPARE(model->selectedFilter(), SearchFilter::songs);
}

// Ties the built-in list to the development server's seed data: a suggested search that names no
// seeded artist would find nothing there.
void SearchModelTest::popularSearchesFindSomethingLocally()
{
    QFile file(QStringLiteral(TUNORA_SOURCE_DIR "/tools/devserver/seed/artists.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList names;
    // array() returns its value, so the loop keeps the array alive after the temporary document is
    // gone. An unreadable file gives an empty array, and then the name checks below fail.
    for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array())
        names.append(entry.toObject().value(QStringLiteral("name")).toString());

    const QStringList popular = MacSearchViewModel::popularSearches();
    QCOMPARE(popular.size(), 10);
    QCOMPARE(popular.at(5), QStringLiteral("Gakondo"));
    for (qsizetype i = 0; i < popular.size(); ++i) {
        // Entry 5 is "Gakondo", a genre and not an artist, so it cannot be in the list of names.
        // It is compared by itself above.
        if (i != 5)
            QVERIFY2(names.contains(popular.at(i)), qPrintable(popular.at(i)));
    }
    // A set drops repeats, so ten entries in it mean that no search is listed twice.
    QCOMPARE(QSet<QString>(popular.begin(), popular.end()).size(), 10);
}

// The compact page waits 300 ms where the desktop page waits 250 ms. 299 ms sends nothing and the
// next one sends the request.
void SearchModelTest::compactSearchWaitsForAPause()
{
    auto model = makeCompact();
    type(model.get(), QStringLiteral("gospel"), 100ms);
    m_clock->advance(299ms);
    QCOMPARE(m_repository->queries, QStringList());
    // The progress row, not "no results", while the field's text has no answer yet.
    QCOMPARE(model->pageState(), PageState::Searching);
    m_clock->advance(1ms);
    QTRY_COMPARE(m_repository->queries, QStringList{"gospel"});
    SearchCatalog answer = answerWith(2, 1);
    // The top tab takes its rows from topResults, in that order. Two hits are named here while the
    // answer holds two songs and an artist, so two rows with the artist first show that the rows
    // come from this list.
    answer.topResults = {CatalogSearchHit{answer.artists.first()}, CatalogSearchHit{answer.songs.first()}};
    m_repository->answer(QStringLiteral("gospel"), answer);
    QTRY_COMPARE(model->pageState(), PageState::Results);
    QCOMPARE(model->rows().size(), 2);
    QCOMPARE(model->rows().first().toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("artist"));

    // Padding is a new key for this page, but the text sent is trimmed.
    model->setSelectedTab(ResultTab::songs);
    model->setQuery(QStringLiteral(" gospel "));
    m_clock->advance(300ms);
    QTRY_COMPARE(m_repository->queries, (QStringList{"gospel", "gospel"}));
    m_repository->answer(QStringLiteral("gospel"), answerWith(1));
    // A new answer always shows the top results.
    QTRY_COMPARE(model->selectedTab(), ResultTab::top);
    // The answer has a song but no top results, so the top tab says there are none.
    QCOMPARE(model->pageState(), PageState::NoResults);
}

// The old answer comes here while the new text is still in its pause, before any request for it
// exists. It must be dropped by comparing texts, since there is no newer answer that could cover
// it.
void SearchModelTest::compactDropsAnswersForAnotherText()
{
    m_repository->ignoresStop = true;
    auto model = makeCompact();
    model->setQuery(QStringLiteral("gos"));
    m_clock->advance(300ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    model->setQuery(QStringLiteral("gospel"));
    m_repository->answer(QStringLiteral("gos"), answerWith(4));
    QTRY_COMPARE(m_repository->waiting(), 0);
    QCoreApplication::processEvents();
    QVERIFY(model->result().songs.isEmpty());
    QVERIFY(model->isSearching());
    QCOMPARE(model->pageState(), PageState::Searching);

    m_clock->advance(300ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    // A failure for the text now in the field does land, which shows that the one dropped before
    // was refused for its text.
    m_repository->fail(QStringLiteral("gospel"), CatalogError::invalidResponse());
    QTRY_COMPARE(model->pageState(), PageState::Failed);
    QCOMPARE(model->errorMessage(), QStringLiteral("Tunora returned data the app could not read."));
    QVERIFY(!model->isSearching());
}

// The clock stands still between retry() and the second request, so a retry skips the pause that
// typing has to wait out.
void SearchModelTest::compactRetrySearchesAtOnce()
{
    auto model = makeCompact();
    model->setQuery(QStringLiteral("gospel"));
    m_clock->advance(300ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->fail(QStringLiteral("gospel"), CatalogError::server(404));
    QTRY_COMPARE(model->pageState(), PageState::Failed);
    QCOMPARE(model->errorMessage(), QStringLiteral("The catalog request failed (404)."));

    model->retry();
    QCOMPARE(model->pageState(), PageState::Searching);
    QTRY_COMPARE(m_repository->queries.size(), 2);
    m_repository->answer(QStringLiteral("gospel"), answerWith(2));
    // The two songs have arrived, but without top results the top tab is empty. The songs tab,
    // chosen next, shows them and turns the same answer into results.
    QTRY_COMPARE(model->pageState(), PageState::NoResults);
    model->setSelectedTab(ResultTab::songs);
    QCOMPARE(model->pageState(), PageState::Results);
    QCOMPARE(model->errorMessage(), QString());

    // Blank, the retry does nothing.
    model->setQuery(QStringLiteral("\n"));
    // The line break trims to nothing, so neither the pause nor the retry has a text to send and
    // the log stays at two.
    m_clock->advance(1s);
    model->retry();
    QCoreApplication::processEvents();
    QCOMPARE(m_repository->queries.size(), 2);
}

// Walks one model through its page states, each step starting from what the last one left. Offline
// comes before all others, then a blank query shows the genres, and any other text shows the
// search.
void SearchModelTest::compactPageStates()
{
    // Only the genre differs between the two catalogues: "Gospel" makes a card, while "Other"
    // makes none and leaves the browse page empty although a song is there.
    HomeCatalog withGenres;
    withGenres.trending = {song("t1", QStringLiteral("Gospel"))};
    HomeCatalog withoutGenres;
    withoutGenres.trending = {song("t1", QStringLiteral("Other"))};
    // Held before the model is made, because going on screen starts the home load and the loading
    // state would otherwise be over too soon to check.
    m_repository->home.hold();
    auto model = makeCompact();

    // Blank: the genres, once the home catalogue has some.
    QCOMPARE(model->pageState(), PageState::BrowseLoading);
    m_repository->home.release(withoutGenres);
    QTRY_COMPARE(model->pageState(), PageState::BrowseEmpty);
    // Sets what the next load gets. The forced load below then runs to its end, and the model
    // follows the library without being told.
    m_repository->home.answer(withGenres);
    tunora::test::waitFor(m_library->loadHome(true));
    QCOMPARE(model->pageState(), PageState::Browse);
    QCOMPARE(namesOf(model->genreCards()), QStringList{"Gospel"});
    model->setQuery(QStringLiteral(" \t"));
    QCOMPARE(model->pageState(), PageState::Browse);

    // Line breaks are text: the results section, with nothing sent.
    model->setQuery(QStringLiteral("\n"));
    QTRY_COMPARE(model->pageState(), PageState::NoResults);
    m_clock->advance(1s);
    QCOMPARE(m_repository->queries, QStringList());

    // Offline wins over everything; the search goes on underneath.
    model->setQuery(QStringLiteral("gospel"));
    // Set during the pause, so the request is sent and answered while the page shows the offline
    // state. Back online, the answer is there with no second search.
    model->setIsOnline(false);
    QCOMPARE(model->pageState(), PageState::Offline);
    m_clock->advance(300ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->answer(QStringLiteral("gospel"), answerWith(1));
    QTRY_VERIFY(!model->isSearching());
    QCOMPARE(model->pageState(), PageState::Offline);
    model->setIsOnline(true);
    QCOMPARE(model->pageState(), PageState::NoResults);

    // Cleared, then typed again: the progress row, never "no results", during the pause.
    model->setQuery(QString());
    QCOMPARE(model->pageState(), PageState::Browse);
    // Clearing the field also empties the old answer, if not at once. That matters for the next
    // letter, which must not bring back rows from "gospel".
    QTRY_VERIFY(model->result().songs.isEmpty());
    model->setQuery(QStringLiteral("x"));
    QCOMPARE(model->pageState(), PageState::Searching);
    m_clock->advance(300ms);
    QTRY_COMPARE(m_repository->waiting(), 1);
    m_repository->answer(QStringLiteral("x"), SearchCatalog{});
    QTRY_COMPARE(model->pageState(), PageState::NoResults);
}

// In the mixed catalogue "zouk" is met first, so "ZOUK" and "Zoúk" join its card under that
// spelling. "Other" and the empty primary genre make no card, but a secondary genre counts even if
// the primary is empty.
void SearchModelTest::genreCards_data()
{
    QTest::addColumn<std::optional<HomeCatalog>>("catalog");
    QTest::addColumn<QStringList>("cards");

    QTest::newRow("no catalogue") << std::optional<HomeCatalog>() << QStringList{};
    HomeCatalog mixed;
    mixed.trending = {song("1", QStringLiteral("zouk"), QStringLiteral("Other")), song("2", QStringLiteral("Gospel")),
                      song("3", QStringLiteral("Other"))};
    mixed.newReleases = {song("4", QStringLiteral("ZOUK"), QStringLiteral("Afrobeat")), song("5", QStringLiteral("Zoúk")),
                         song("6", QString(), QStringLiteral("gospel"))};
    QTest::newRow("first form met, case and accents folded, sorted")
        << std::optional(mixed) << QStringList{"Afrobeat", "Gospel", "zouk"};
    HomeCatalog ties;
    // The last genre is an a with a combining accent. It folds to the same card as "A", which was
    // met earlier and gives the name; "b" came first of all but is sorted behind it.
    ties.trending = {song("1", QStringLiteral("b")), song("2", QStringLiteral("A")), song("3", QStringLiteral("a\u0301"))};
    QTest::newRow("accents fold into one card") << std::optional(ties) << QStringList{"A", "b"};
}

void SearchModelTest::genreCards()
{
    QFETCH(std::optional<HomeCatalog>, catalog);
    QFETCH(QStringList, cards);
    const LocalizedText text(QLocale(QLocale::English, QLocale::UnitedStates));
    const QList<GenreCardModel> made = GenreCardModel::genreCards(catalog, text);
    QCOMPARE(namesOf(made), cards);
    // Two spellings of one genre have the same identity, so a card keeps its place in a list when
    // only the case of its name changes.
    QCOMPARE(GenreCardModel{QStringLiteral("Zouk")}.identity(), GenreCardModel{QStringLiteral("ZOUK")}.identity());
}

// Eight suggestions less the correction "c" leave seven, of which the first five show. The
// correction has to go before the cut: cutting first would keep 1, c, 2, 3, 4 and leave four.
void SearchModelTest::visibleSuggestions_data()
{
    QTest::addColumn<SearchCatalog>("result");
    QTest::addColumn<QStringList>("visible");

    SearchCatalog corrected;
    corrected.correction = suggestion("c");
    corrected.suggestions = {suggestion("1"), suggestion("c"), suggestion("2"), suggestion("3"),
                             suggestion("4"), suggestion("5"), suggestion("6"), suggestion("7")};
    QTest::newRow("the correction removed, seven give five") << corrected << QStringList{"1", "2", "3", "4", "5"};
    SearchCatalog plain;
    plain.suggestions = {suggestion("1"), suggestion("2")};
    QTest::newRow("no correction") << plain << QStringList{"1", "2"};
    QTest::newRow("none") << SearchCatalog{} << QStringList{};
}

void SearchModelTest::visibleSuggestions()
{
    QFETCH(SearchCatalog, result);
    QFETCH(QStringList, visible);
    QCOMPARE(idsOf(SearchViewModel::visibleSuggestions(result)), visible);
}

// Spaces, tabs and the no-break space are blank, a line break is not. That is narrower than
// trimming, so "\n" leaves the browse page yet has no text to send.
void SearchModelTest::blankness_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("blank");

    QTest::newRow("empty") << "" << true;
    QTest::newRow("spaces and tabs") << " \t  " << true;
    QTest::newRow("a line break") << "\n" << false;
    QTest::newRow("a no-break space is a space") << "\u00a0" << true;
    QTest::newRow("a word") << "  a " << false;
}

void SearchModelTest::blankness()
{
    QFETCH(QString, query);
    QFETCH(bool, blank);
    QCOMPARE(SearchViewModel::isBlank(query), blank);
}

// The models need an event loop but no windows, so a core application is enough. The moc output is
// included after it because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(SearchModelTest)
#include "tst_searchmodel.moc"
