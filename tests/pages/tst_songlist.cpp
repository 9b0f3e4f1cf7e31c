/*
 * Drives the song list page's model through a real library whose catalogue requests end in a
 * scripted repository, and checks what a view would see. Each test run starts with a new
 * repository, library and model. Most tests load a small hand-made list, change the search text,
 * genre or sort, and compare the ids of the rows left; others hold, fail or answer the request to
 * walk the page through its states. Rows are also followed through the item model's signals, to
 * prove that a view updated step by step ends with the right list. The last tests send the shown
 * list to a player and read back its queue.
 */
#include "../catalog/FakeRepositories.h"
#include "CatalogError.h"
#include "MacSongsViewModel.h"
#include "MusicLibrary.h"
#include "PlaybackRig.h"
#include "PlayerController.h"
#include "RandomSource.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace tunora;
using namespace tunora::test;

namespace {

// Filled by position in the tables below, so the order of the members matters and new ones belong
// at the end. Optional text left out or given as {} stays unset, which is a different case from an
// empty string; s3 and s4 in catalogue() use both for the date.
struct SongFields {
    QString id;
    QString title;
    std::optional<QString> artist;
    std::optional<QString> primaryGenre;
    std::optional<QString> secondaryGenre;
    std::optional<QString> releaseDate;
    qint64 plays = 0;
    qint64 views = 0;
};

// The id doubles as the slug. Without an artist the song's artist stays unset, which is what lets
// a search for part of "Unknown Artist" find it.
Song makeSong(const SongFields &fields)
{
    Song song;
    song.id = fields.id;
    song.slug = fields.id;
    song.title = fields.title;
    if (fields.artist)
        song.artist = ArtistSummary{QStringLiteral("a-") + *fields.artist, *fields.artist, *fields.artist};
    song.primaryGenre = fields.primaryGenre;
    song.secondaryGenre = fields.secondaryGenre;
    song.releaseDate = fields.releaseDate;
    song.playCount = fields.plays;
    song.viewCount = fields.views;
    return song;
}

QStringList idsOf(const QList<Song> &songs)
{
    QStringList ids;
    for (const Song &song : songs)
        ids.append(song.id);
    return ids;
}

// The catalogue the filter and sort tables run on, in the store's order.
QList<Song> catalogue()
{
    // Several songs exist to tie or to sit on an edge. s1, s3 and s4 share 500 plays, and s3 and
    // s4 also share 40 views, so only list order parts them. s2 and s3 have titles that differ in
    // case alone. s3 has no date and s4 an empty one. s4 also has a padded genre and "Other" as
    // its second. Changing a value here moves the expected rows in several tests.
    return {
        makeSong({"s1", "Kigali Nights", "Kaze", "Afrobeat", "Pop", "2024-05-01", 500, 10}),
        makeSong({"s2", "apple", "Meddy", "afrobeat", std::nullopt, "2023-12-31", 900, 5}),
        makeSong({"s3", "Apple", std::nullopt, "Gospel", "Gakondo", std::nullopt, 500, 40}),
        makeSong({"s4", "b", "Bruce", " Zouk ", "Other", "", 500, 40}),
        makeSong({"s5", "C", "Ariel", "Gospel", std::nullopt, "2024-05-01", 100, 0}),
        makeSong({"s6", "Café Rwanda", "Élodie", "Pop", std::nullopt, "2022-01-01", 0, 0}),
    };
}

} // namespace

// The song list page's rules over a real store: genre chips, filters, sorts, its states while
// the full list loads or fails, and Play All and Shuffle on the real player controller.
class SongListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Qt Test calls the slot with the _data suffix first and then the slot of the same name once
    // for each row added, so the two names must stay in step.
    void genreChips_data();
    void genreChips();
    void aToZInTheProcessLocale();
    void filtersAndSorts_data();
    void filtersAndSorts();
    void turkishLocale_data();
    void turkishLocale();
    void theListIsWorkedOutOncePerChange();
    void rowChangesLeadToTheFreshList_data();
    void rowChangesLeadToTheFreshList();
    void genreChipTogglesAndResetKeepsTheSort();
    void showsKnownSongsUntilTheFullListArrives();
    void statesWhileNothingHasLoaded();
    void afterAFailureComingBackLoadsAgain();
    void leavingStopsTheLoad();

    void playAllQueuesTheShownOrder();
    void playAllOfOneSongAddsNothing();
    void shufflePlaysEverySongOnceWithoutThePickedId();

private:
    void setCatalogue(const QList<Song> &songs);

    // Shared with the library, and kept here so that a test can script the replies and count the
    // requests. The three members are declared in the order they depend on each other, so they are
    // also destroyed model first.
    std::shared_ptr<FakeCatalogRepository> m_repository;
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<MacSongsViewModel> m_model;
};

// Qt Test runs this before each test, and before each row of a table, so no filter, sort or loaded
// list carries over. The locale is fixed so that the expected orders don't depend on the machine.
void SongListTest::init()
{
    m_repository = std::make_shared<FakeCatalogRepository>();
    m_library = std::make_unique<MusicLibrary>(m_repository, nullptr, nullptr, nullptr, nullptr);
    m_model = std::make_unique<MacSongsViewModel>();
    m_model->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_model->setLibrary(m_library.get());
}

// The model was given a plain pointer to the library, so it goes first, while the library is still
// alive.
void SongListTest::cleanup()
{
    m_model.reset();
    m_library.reset();
    m_repository.reset();
}

// Loads the list through the library, as the page would see it. A failed QCOMPARE returns from
// this helper alone: the test is marked as failed, but its caller runs on.
void SongListTest::setCatalogue(const QList<Song> &songs)
{
    m_repository->allSongs.answer(songs);
    // Waits in an event loop until the load is done, so the model can be read straight after. The
    // forced load matters to genreChips(), which replaces a list that is already loaded.
    QCoro::waitFor(m_library->loadAllSongs(true));
    QCOMPARE(m_library->allCatalogSongs(), songs);
}

void SongListTest::genreChips_data()
{
    QTest::addColumn<QList<Song>>("songs");
    QTest::addColumn<QStringList>("available");

    // The padded " Afrobeat\n" and the plain "Afrobeat" give one chip, while "afrobeat" keeps its
    // own. In code-point order capitals come before small letters and "É" after both, hence Zouk,
    // afrobeat, Éthio.
    QTest::newRow("trimmed, case pairs kept, code-point order")
        << QList<Song>{makeSong({"a", "A", {}, "afrobeat", " Afrobeat\n"}), makeSong({"b", "B", {}, "Zouk", "Gospel"}),
                       makeSong({"c", "C", {}, "Éthio", "Afrobeat"})}
        << QStringList{"Afrobeat", "Gospel", "Zouk", "afrobeat", "Éthio"};
    // "Other" is left out by exact case, so the lower-case "other" still counts as a genre.
    QTest::newRow("blanks and Other are no genre")
        << QList<Song>{makeSong({"a", "A", {}, " \t", "Other"}), makeSong({"b", "B", {}, "", "other"})}
        << QStringList{"other"};
    QTest::newRow("no songs") << QList<Song>{} << QStringList{};
}

void SongListTest::genreChips()
{
    QFETCH(QList<Song>, songs);
    QFETCH(QStringList, available);
    // The row without songs skips the load, so it reads the chips of a library that has loaded
    // nothing.
    if (!songs.isEmpty())
        setCatalogue(songs);
    QCOMPARE(m_model->availableGenres(), available);
    QCOMPARE(m_model->genreChips(), available);

    // Fifteen genres: only the first twelve in order get chips.
    QList<Song> many;
    QStringList names;
    // The names are made backwards, from "Genre O" down to "Genre A", so a chip list that kept
    // song order would fail. Sorted, the first twelve are A to L, and M, N and O appear among the
    // available genres alone.
    for (int i = 0; i < 15; ++i) {
        names.append(QStringLiteral("Genre %1").arg(QChar(u'O' - i)));
        many.append(makeSong({QString::number(i), QStringLiteral("T"), {}, names.last()}));
    }
    setCatalogue(many);
    std::sort(names.begin(), names.end());
    QCOMPARE(m_model->availableGenres(), names);
    QCOMPARE(m_model->genreChips(), names.first(12));
}

void SongListTest::filtersAndSorts_data()
{
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("popular: plays, then views, then list order")
        << "" << "" << "Popular" << QStringList{"s2", "s3", "s4", "s1", "s5", "s6"};
    // s1 and s5 share 2024-05-01 and keep their list order. s3 has no date and s4 an empty one;
    // both count as undated and follow s6 from 2022.
    QTest::newRow("latest: text order, undated last in list order")
        << "" << "" << "Latest" << QStringList{"s1", "s5", "s2", "s6", "s3", "s4"};
    // The label is spelled with an en dash (U+2013). With a plain hyphen it would name no sort, as
    // theListIsWorkedOutOncePerChange() checks.
    QTest::newRow("A–Z: apple and Apple tie, b before C")
        << "" << "" << "A\u2013Z" << QStringList{"s2", "s3", "s4", "s5", "s6", "s1"};
    QTest::newRow("blanks filter nothing") << " \n " << "" << "Popular" << QStringList{"s2", "s3", "s4", "s1", "s5", "s6"};
    // s3 has no artist, so the filter looks in "Unknown Artist" instead, which holds "known art"
    // once case is ignored.
    QTest::newRow("part of Unknown Artist") << "KNOWN art" << "" << "Popular" << QStringList{"s3"};
    QTest::newRow("found in a secondary genre") << "gakondo" << "" << "Popular" << QStringList{"s3"};
    QTest::newRow("found in an artist name") << "  meddy " << "" << "Popular" << QStringList{"s2"};
    QTest::newRow("accents count in the filter") << "cafe" << "" << "Popular" << QStringList{};
    QTest::newRow("accented filter") << "CAFÉ" << "" << "Popular" << QStringList{"s6"};
    // s4 has "Other" as its secondary genre, and the text filter must not find it there.
    QTest::newRow("Other is no genre") << "other" << "" << "Popular" << QStringList{};
    // s1 has "Afrobeat" and s2 "afrobeat". The chip list shows them as two genres, yet choosing
    // one keeps the songs of both, here with s2 first for its 900 plays.
    QTest::newRow("genre chip keeps every case") << "" << "Afrobeat" << "Popular" << QStringList{"s2", "s1"};
    QTest::newRow("padded genre's chip keeps its song") << "" << "Zouk" << "Popular" << QStringList{"s4"};
    QTest::newRow("chip is whole text only") << "" << "Afro" << "Popular" << QStringList{};
    // Both conditions must hold: Gospel leaves s3 and s5, and of these only s5 has a "c" in its
    // title, artist or genres.
    QTest::newRow("genre and text together") << "c" << "Gospel" << "A\u2013Z" << QStringList{"s5"};
    QTest::newRow("nothing matches") << "zzz" << "" << "Latest" << QStringList{};
}

void SongListTest::filtersAndSorts()
{
    QFETCH(QString, searchText);
    QFETCH(QString, genre);
    QFETCH(QString, sort);
    QFETCH(QStringList, shown);
    setCatalogue(catalogue());
    m_model->setSearchText(searchText);
    m_model->setSelectedGenreFilter(genre);
    m_model->setSortOptionText(sort);
    QCOMPARE(m_model->sortOptionText(), sort);
    QCOMPARE(idsOf(m_model->filteredSongs()->songs()), shown);
    QCOMPARE(m_model->count(), shown.size());
    // The list has loaded by now, so no rows means that the filters left nothing, and the page
    // says Empty rather than Loading.
    QCOMPARE(m_model->pageState(),
             shown.isEmpty() ? MacSongsViewModel::PageState::Empty : MacSongsViewModel::PageState::Songs);
    // The chips never follow the filters.
    QCOMPARE(m_model->availableGenres(), (QStringList{"Afrobeat", "Gakondo", "Gospel", "Pop", "Zouk", "afrobeat"}));
}

void SongListTest::turkishLocale_data()
{
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("genre");
    QTest::addColumn<QStringList>("shown");

    // In Turkish the small form of "I" is "ı" and that of "İ" is "i". "ISTANBUL" therefore becomes
    // "ıstanbul", which doesn't hold "ist", while "İstanbul" becomes "istanbul", which does.
    QTest::newRow("dotless capital is not i") << "ist" << "" << QStringList{"t2"};
    QTest::newRow("dotted capital is i") << "İST" << "" << QStringList{"t2"};
    QTest::newRow("chip compares in the locale") << "" << "ilahi" << QStringList{"t2"};
    QTest::newRow("dotless chip") << "" << "ılahı" << QStringList{"t1"};
}

void SongListTest::turkishLocale()
{
    QFETCH(QString, searchText);
    QFETCH(QString, genre);
    QFETCH(QStringList, shown);
    m_model->setLocale(QLocale(QLocale::Turkish, QLocale::Turkey));
    // With an artist: "Unknown Artist" would hold "ist" itself.
    setCatalogue({makeSong({"t1", "ISTANBUL", "Ali", "ILAHI"}), makeSong({"t2", "İstanbul", "Ali", "İlahi"})});
    m_model->setSearchText(searchText);
    m_model->setSelectedGenreFilter(genre);
    QCOMPARE(idsOf(m_model->filteredSongs()->songs()), shown);
}

// The program runs under LANG=C.UTF-8 (see its CMake entry), as many containers and sessions do:
// a model left on the process locale still sorts as a reader expects.
void SongListTest::aToZInTheProcessLocale()
{
    // A model of its own, because the one from init() has been given a locale and this test is
    // about a model that never was.
    MacSongsViewModel model;
    model.setLibrary(m_library.get());
    int n = 0;
    QList<Song> songs;
    for (const char *title : {"zebra", "Apple", "Élan", "b", "Café Rwanda", "C", "apple"})
        songs.append(makeSong({QStringLiteral("s%1").arg(++n), QString::fromUtf8(title), "Kaze", "Pop"}));
    setCatalogue(songs);
    model.setSortOption(SongSortOption::alphabetical);
    QStringList titles;
    for (const Song &song : model.filteredSongs()->songs())
        titles.append(song.title);
    // Plain code-point order would put "C" and "Café Rwanda" ahead of "apple", and "Élan" after
    // "zebra". The expected order ignores case and files the accented letter under E; "Apple"
    // precedes "apple" as it does in the list.
    QCOMPARE(titles.join(u" | "), QStringLiteral("Apple | apple | b | C | Café Rwanda | Élan | zebra"));
}

void SongListTest::theListIsWorkedOutOncePerChange()
{
    setCatalogue(catalogue());
    // Any change of the rows: a reset, a new order, or removals and insertions.
    int rowChanges = 0;
    int resets = 0;
    SongCardListModel *rows = m_model->filteredSongs();
    // Resets are counted twice over, as a row change and on their own, because a reset makes a
    // view drop its cards and the steps below must do without one.
    connect(rows, &QAbstractItemModel::modelReset, this, [&] { ++rowChanges, ++resets; });
    connect(rows, &QAbstractItemModel::layoutChanged, this, [&rowChanges] { ++rowChanges; });
    for (auto signal : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted})
        connect(rows, signal, this, [&rowChanges] { ++rowChanges; });
    QSignalSpy changes(m_model.get(), &MacSongsViewModel::filteredSongsChanged);
    // Reading must have no effect on the rows: asking for the count and the list again and again
    // may not send a single row signal.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(m_model->count(), 6);
        QCOMPARE(m_model->filteredSongs()->rowCount(), 6);
    }
    QCOMPARE(rowChanges, 0);

    // A sort moves the same rows: a view keeps its cards, and a row held across it follows its song.
    const QPersistentModelIndex held = rows->index(5);
    QCOMPARE(rows->songs().at(5).id, QStringLiteral("s6"));
    m_model->setSortOption(SongSortOption::alphabetical);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(rowChanges, 1);
    QCOMPARE(resets, 0);
    QCOMPARE(held.row(), 4);
    QCOMPARE(rows->data(held, SongCardListModel::SongIDRole).toString(), QStringLiteral("s6"));
    // Of the six songs only s4 has no "a" in its title, artist or genres, so the filter takes out
    // that row and leaves the others in place.
    m_model->setSearchText(QStringLiteral("a"));
    QCOMPARE(changes.size(), 2);
    const int rowChangesOfTheFilter = rowChanges;
    QVERIFY(rowChangesOfTheFilter > 1);
    QCOMPARE(resets, 0);
    // The same list again changes nothing.
    m_model->setSearchText(QStringLiteral("a "));
    QCOMPARE(rowChanges, rowChangesOfTheFilter);
    QCOMPARE(changes.size(), 2);
    // An unknown sort label names no sort.
    m_model->setSortOptionText(QStringLiteral("A-Z"));
    QCOMPARE(m_model->sortOption(), SongSortOption::alphabetical);
}

void SongListTest::rowChangesLeadToTheFreshList_data()
{
    // Each step sets the filter text, the genre chip and the sort; the rows after it must be those
    // a new page works out from the same choices, reached by the signals a view follows.
    QTest::addColumn<QList<QStringList>>("steps");
    QTest::newRow("narrowing and widening the text")
        << QList<QStringList>{{"a", "", "Popular"}, {"ap", "", "Popular"}, {"app", "", "Popular"},
                              {"a", "", "Popular"}, {"", "", "Popular"}};
    QTest::newRow("text that leaves nothing, then everything")
        << QList<QStringList>{{"zz", "", "A\u2013Z"}, {"", "", "A\u2013Z"}, {"e", "", "A\u2013Z"}};
    QTest::newRow("one song out, another in")
        << QList<QStringList>{{"o", "", "Latest"}, {"r", "", "Latest"}, {"ri", "", "Latest"}, {"i", "", "Latest"}};
    QTest::newRow("sorts alone, over copies of a song and a shared id")
        << QList<QStringList>{{"", "", "A\u2013Z"}, {"", "", "Latest"}, {"", "", "Popular"},
                              {"a", "", "Latest"}, {"a", "", "A\u2013Z"}, {"a", "", "Popular"}};
    QTest::newRow("chips and sorts between keystrokes")
        << QList<QStringList>{{"", "Gospel", "Popular"}, {"", "Afrobeat", "Popular"}, {"k", "Afrobeat", "A\u2013Z"},
                              {"", "Afrobeat", "A\u2013Z"}, {"", "", "Latest"}, {"c", "", "Latest"}};
    // A text seen before, under another chip or sort, where only some songs were looked at.
    QTest::newRow("a text again under other chips and sorts")
        << QList<QStringList>{{"a", "Afrobeat", "Popular"}, {"a", "", "Popular"}, {"ap", "", "A\u2013Z"},
                              {"a", "Gospel", "Latest"}, {"a", "", "Latest"}, {"ap", "Afrobeat", "A\u2013Z"}};
}

// Plays the part of a view. It copies the rows once, then changes the copy only as the model's
// signals tell it to, and after each step compares it with the rows of a new model given the same
// choices. A signal with a wrong range or sent in the wrong order makes the copy drift.
void SongListTest::rowChangesLeadToTheFreshList()
{
    QFETCH(QList<QStringList>, steps);
    QList<Song> songs = catalogue();
    // Copies of one song, and songs sharing an id, must not confuse the rows.
    songs.append(songs.at(0));
    // Shares its id with the song "apple" but is another song, so rows matched by id alone would
    // mix up the two.
    songs.append(makeSong({"s2", "apple cider", "Meddy", "afrobeat", std::nullopt, "2021-01-01", 20, 0}));
    setCatalogue(songs);

    // What a view would hold, kept only by the model's signals.
    SongCardListModel *rows = m_model->filteredSongs();
    // Title and id together, since "apple|s2" and "apple cider|s2" could not be told apart by id.
    const auto rowAt = [rows](int row) {
        return rows->data(rows->index(row), SongCardListModel::SongRole).toMap().value("title").toString()
            + u'|' + rows->data(rows->index(row), SongCardListModel::SongIDRole).toString();
    };
    QStringList viewed;
    for (int row = 0; row < rows->rowCount(); ++row)
        viewed.append(rowAt(row));
    // Four signals are followed: reset, layout change, removal and insertion. Should the model
    // start to send row moves or data changes, handlers for them are needed here, or the copy
    // falls behind.
    connect(rows, &QAbstractItemModel::modelReset, this, [&] {
        viewed.clear();
        for (int row = 0; row < rows->rowCount(); ++row)
            viewed.append(rowAt(row));
    });
    // A new order of the same rows: a view shows each row's data again.
    connect(rows, &QAbstractItemModel::layoutChanged, this, [&] {
        QCOMPARE(int(viewed.size()), rows->rowCount());
        for (int row = 0; row < rows->rowCount(); ++row)
            viewed[row] = rowAt(row);
    });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex &, int first, int last) {
        // The signal gives both ends of the range inclusively, so rows 2 to 4 are three rows.
        viewed.remove(first, last - first + 1);
    });
    connect(rows, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int first, int last) {
        // Goes upwards, so that each row is put in at its final place. The data is read from the
        // model, which already holds the new rows when this signal arrives.
        for (int row = first; row <= last; ++row)
            viewed.insert(row, rowAt(row));
    });

    for (const QStringList &step : std::as_const(steps)) {
        const QString &sort = step.at(2);
        // The three choices are set one by one, so the model may pass through lists in between
        // that no step names, and the copy has to survive those too.
        m_model->setSearchText(step.at(0));
        m_model->setSelectedGenreFilter(step.at(1));
        m_model->setSortOptionText(sort);

        // Gets its choices before the library, so its list is worked out with nothing earlier to
        // build on.
        MacSongsViewModel fresh;
        fresh.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        fresh.setSearchText(step.at(0));
        fresh.setSelectedGenreFilter(step.at(1));
        fresh.setSortOptionText(sort);
        fresh.setLibrary(m_library.get());
        const QString where = step.join(u'/');
        // Compares whole songs, which also tells apart what the title and id in the copied rows
        // don't show. The joined step names the failing choices in the output.
        QVERIFY2(m_model->filteredSongs()->songs() == fresh.filteredSongs()->songs(), qPrintable(where));
        QStringList expected;
        for (int row = 0; row < fresh.filteredSongs()->rowCount(); ++row) {
            const QModelIndex index = fresh.filteredSongs()->index(row);
            expected.append(fresh.filteredSongs()->data(index, SongCardListModel::SongRole).toMap().value("title").toString()
                            + u'|' + fresh.filteredSongs()->data(index, SongCardListModel::SongIDRole).toString());
        }
        QCOMPARE(viewed, expected);
        QCOMPARE(m_model->count(), int(expected.size()));
    }
}

void SongListTest::genreChipTogglesAndResetKeepsTheSort()
{
    setCatalogue(catalogue());
    m_model->setSortOption(SongSortOption::newest);
    // Toggling the chosen genre clears it, while toggling another replaces it, so there is never
    // more than one genre in force.
    m_model->toggleGenre(QStringLiteral("Gospel"));
    QCOMPARE(m_model->selectedGenreFilter(), QStringLiteral("Gospel"));
    m_model->toggleGenre(QStringLiteral("Gospel"));
    QCOMPARE(m_model->selectedGenreFilter(), QString());
    m_model->toggleGenre(QStringLiteral("Pop"));
    m_model->toggleGenre(QStringLiteral("Gospel"));
    QCOMPARE(m_model->selectedGenreFilter(), QStringLiteral("Gospel"));

    // With text and genre both set, the reset has to clear the two of them for all six songs to
    // return; the sort is a choice of order and stays.
    m_model->setSearchText(QStringLiteral("zzz"));
    QCOMPARE(m_model->count(), 0);
    m_model->resetFilters();
    QCOMPARE(m_model->searchText(), QString());
    QCOMPARE(m_model->selectedGenreFilter(), QString());
    QCOMPARE(m_model->sortOption(), SongSortOption::newest);
    QCOMPARE(m_model->count(), 6);
}

void SongListTest::showsKnownSongsUntilTheFullListArrives()
{
    HomeCatalog home;
    home.trending = {makeSong({"h1", "Trending", "Kaze", "Pop"})};
    home.newReleases = {makeSong({"h2", "New", "Kaze", "Gospel"}), makeSong({"h1", "Trending", "Kaze", "Pop"})};
    m_repository->home.answer(home);
    QCoro::waitFor(m_library->loadHome(true));
    // Until the full list is there, the page shows what the home lists hold, trending first and
    // then new releases. h1 is in both and appears once, at its first place.
    QCOMPARE(idsOf(m_model->allSongs()), (QStringList{"h1", "h2"}));
    QCOMPARE(m_model->pageState(), MacSongsViewModel::PageState::Songs);

    m_repository->allSongs.hold();
    m_model->setIsOnScreen(true);
    // Checked without running the event loop, so the request has to go out within the call that
    // puts the page on screen.
    QCOMPARE(m_repository->allSongs.calls(), 1);
    QCOMPARE(m_library->allSongsState().status(), LoadState::Status::Loading);
    m_repository->allSongs.release(catalogue());
    // QTRY_COMPARE runs the event loop while it waits, which lets the released reply travel
    // through the library to the model.
    QTRY_COMPARE(m_library->allSongsState().status(), LoadState::Status::Loaded);
    QCOMPARE(m_model->allSongs(), catalogue());
    QCOMPARE(m_model->count(), 6);

    // Coming back asks again, and the store answers at once: nothing new is requested.
    m_model->setIsOnScreen(false);
    m_model->setIsOnScreen(true);
    QCOMPARE(m_repository->allSongs.calls(), 1);
}

void SongListTest::statesWhileNothingHasLoaded()
{
    // Idle, then loading: the loading view, not "no songs match".
    QCOMPARE(m_model->pageState(), MacSongsViewModel::PageState::Loading);
    m_repository->allSongs.hold();
    m_model->setIsOnScreen(true);
    QCOMPARE(m_model->pageState(), MacSongsViewModel::PageState::Loading);

    // Failed with nothing known: the store's message, and Try Again forces a new load.
    m_repository->allSongs.releaseWithError(CatalogError::server(500));
    QTRY_COMPARE(m_model->pageState(), MacSongsViewModel::PageState::Failed);
    QCOMPARE(m_model->errorMessage(), QStringLiteral("The catalog request failed (500)."));
    m_repository->allSongs.answer(catalogue());
    m_model->retry();
    QTRY_COMPARE(m_model->pageState(), MacSongsViewModel::PageState::Songs);
    // One request from showing the page and one from the retry, so nothing was asked for in
    // between.
    QCOMPARE(m_repository->allSongs.calls(), 2);
    QCOMPARE(m_model->errorMessage(), QString());

    // A catalogue that holds nothing shows the empty state.
    m_repository->allSongs.answer({});
    m_model->retry();
    // With no songs known, the page has shown Loading and then Failed; a load that succeeds with
    // an empty list is the third case, Empty.
    QTRY_COMPARE(m_library->allCatalogSongs().size(), 0);
    QTRY_COMPARE(m_model->pageState(), MacSongsViewModel::PageState::Empty);
}

void SongListTest::afterAFailureComingBackLoadsAgain()
{
    m_repository->allSongs.fail(CatalogError::invalidResponse());
    m_model->setIsOnScreen(true);
    QTRY_COMPARE(m_model->pageState(), MacSongsViewModel::PageState::Failed);
    QCOMPARE(m_repository->allSongs.calls(), 1);

    m_model->setIsOnScreen(false);
    m_repository->allSongs.answer(catalogue());
    // Unlike after a successful load, where coming back sends no request, a failed one is asked
    // for again without a retry.
    m_model->setIsOnScreen(true);
    QTRY_COMPARE(m_model->pageState(), MacSongsViewModel::PageState::Songs);
    QCOMPARE(m_repository->allSongs.calls(), 2);
}

void SongListTest::leavingStopsTheLoad()
{
    m_repository->allSongs.hold();
    m_model->setIsOnScreen(true);
    QCOMPARE(m_repository->allSongs.waiting(), 1);
    // Leaves while the request is still held, so the load is given up rather than finished.
    m_model->setIsOnScreen(false);
    // The store goes back to idle, so the next showing loads again.
    QTRY_COMPARE(m_library->allSongsState().status(), LoadState::Status::Idle);
    QCOMPARE(m_model->pageState(), MacSongsViewModel::PageState::Loading);
    m_repository->allSongs.answer(catalogue());
    m_model->setIsOnScreen(true);
    QTRY_COMPARE(m_model->count(), 6);
    // The abandoned request counts as one and the new one as the second.
    QCOMPARE(m_repository->allSongs.calls(), 2);
}

void SongListTest::playAllQueuesTheShownOrder()
{
    PlaybackRig rig;
    PlayerController &player = rig.start();
    m_model->setPlayer(&player);
    setCatalogue(catalogue());
    m_model->setSelectedGenreFilter(QStringLiteral("Gospel"));
    m_model->setSortOption(SongSortOption::alphabetical);
    QCOMPARE(idsOf(m_model->filteredSongs()->songs()), (QStringList{"s3", "s5"}));

    m_model->playAll();
    QStringList queued;
    // Collects the entries' own ids: two distinct ones show that each queue entry has an identity
    // apart from its song.
    QSet<QUuid> entryIDs;
    for (const PlaybackQueueEntry &entry : player.queue()) {
        queued.append(entry.song.id);
        entryIDs.insert(entry.id);
        QCOMPARE(entry.source, QStringLiteral("catalog"));
        QVERIFY(!entry.recommendationID);
    }
    QCOMPARE(queued, (QStringList{"s3", "s5"}));
    QCOMPARE(entryIDs.size(), 2);
    QCOMPARE(player.currentIndex(), qint64(0));
    QCOMPARE(player.current()->id, QStringLiteral("s3"));
    // The queue follows the page's order, so the player's shuffle mode must be off.
    QVERIFY(!player.isShuffleEnabled());
}

void SongListTest::playAllOfOneSongAddsNothing()
{
    PlaybackRig rig;
    PlayerController &player = rig.start();
    m_model->setPlayer(&player);
    setCatalogue(catalogue());
    // Only s1 matches, so once it plays there are no further songs to add to the queue.
    m_model->setSearchText(QStringLiteral("Kigali"));
    QSignalSpy queueChanges(&player, &PlayerController::queueChanged);

    m_model->playAll();
    QCOMPARE(player.queue().size(), 1);
    QCOMPARE(player.current()->id, QStringLiteral("s1"));
    const qsizetype afterPlay = queueChanges.size();
    m_model->shufflePlay();
    QCOMPARE(player.queue().size(), 1);
    // Playing the one song by shuffle must signal as often as Play All did, so the total doubles.
    // An extra signal would mean that an empty rest had been added to the queue.
    QCOMPARE(queueChanges.size(), 2 * afterPlay);

    // Nothing shown: neither action does anything.
    m_model->setSearchText(QStringLiteral("zzz"));
    m_model->playAll();
    m_model->shufflePlay();
    QCOMPARE(player.queue().size(), 1);
}

void SongListTest::shufflePlaysEverySongOnceWithoutThePickedId()
{
    PlaybackRig rig;
    PlayerController &player = rig.start();
    m_model->setPlayer(&player);
    QList<Song> songs;
    for (int i = 0; i < 8; ++i)
        songs.append(makeSong({QStringLiteral("x%1").arg(i), QStringLiteral("T%1").arg(i), {}, {}, {}, {}, 100 - i}));
    // Two more copies of one song, which must never be queued after it.
    songs.append(makeSong({"x3", "Copy", {}, {}, {}, {}, 1}));
    songs.append(makeSong({"x3", "Copy", {}, {}, {}, {}, 0}));
    setCatalogue(songs);

    QStringList orders;
    for (quint64 seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SeededRandomSource random(seed);
        // The model is handed a pointer to a local source, so it is taken back right after use,
        // before the source goes out of scope.
        m_model->setRandomSource(&random);
        m_model->shufflePlay();
        m_model->setRandomSource(nullptr);

        QStringList queued;
        for (const PlaybackQueueEntry &entry : player.queue()) {
            queued.append(entry.song.id);
            QCOMPARE(entry.source, QStringLiteral("catalog"));
        }
        const QString picked = queued.first();
        QCOMPARE(player.current()->id, picked);
        QCOMPARE(queued.count(picked), 1);
        // There are ten songs, three of them with the id x3. If x3 is picked, its other copies are
        // left out: 10 - 3 + 1 = 8 entries. With another pick all ten are queued, x3 three times
        // among them.
        const int copies = picked == u"x3" ? 3 : 1;
        QCOMPARE(queued.size(), songs.size() - copies + 1);
        QStringList sorted = queued;
        sorted.sort();
        sorted.removeDuplicates();
        // Whichever song is picked, each of the eight ids is still in the queue at least once.
        QCOMPARE(sorted.size(), 8);

        // The same seed gives the same order.
        SeededRandomSource again(seed);
        m_model->setRandomSource(&again);
        m_model->shufflePlay();
        m_model->setRandomSource(nullptr);
        QStringList replayed;
        for (const PlaybackQueueEntry &entry : player.queue())
            replayed.append(entry.song.id);
        QCOMPARE(replayed, queued);
        orders.append(queued.join(u','));
    }
    // Different seeds shuffle differently.
    orders.removeDuplicates();
    QVERIFY(orders.size() > 1);
    // The shuffling lies in the order of the queue itself; the player's own shuffle mode stays
    // off.
    QVERIFY(!player.isShuffleEnabled());
}

// Supplies the application object and event loop that the waits above rely on. The test class is
// declared in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(SongListTest)
#include "tst_songlist.moc"
