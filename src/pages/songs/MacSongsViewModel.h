#pragma once

#include "BoundTask.h"
#include "LocalizedText.h"
#include "SongCardListModel.h"
#include "SongListIndex.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tunora {

class MusicLibrary;
class PlayerController;
class RandomSource;

// The Songs section's page: every catalogue song the store holds, filtered by a text and a genre,
// sorted, and played in that order or shuffled. The shown list is worked out once per change of
// the store's songs or of the page's choices, not on every read.
//
// Until the store's full list arrives the page shows the songs the store already knows. Coming on
// screen asks the store for the full list (again, after a failure); leaving it stops that load.
class MacSongsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(QObject *player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen WRITE setIsOnScreen NOTIFY isOnScreenChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    // A raw value of SongSortOption: "Popular", "Latest" or "A–Z".
    Q_PROPERTY(QString sortOption READ sortOptionText WRITE setSortOptionText NOTIFY sortOptionChanged)
    Q_PROPERTY(QStringList sortOptions READ sortOptions CONSTANT)
    // Empty while all genres are shown.
    Q_PROPERTY(QString selectedGenreFilter READ selectedGenreFilter WRITE setSelectedGenreFilter
                   NOTIFY selectedGenreFilterChanged)
    // The first twelve available genres, one chip each.
    Q_PROPERTY(QStringList genreChips READ genreChips NOTIFY genresChanged)
    Q_PROPERTY(tunora::SongCardListModel *filteredSongs READ filteredSongs CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY filteredSongsChanged)
    Q_PROPERTY(PageState pageState READ pageState NOTIFY pageStateChanged)
    // The store's message while the page shows its failure.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY pageStateChanged)
    // The playing song's id, empty while nothing plays; cards show their overlay for it.
    Q_PROPERTY(QString playingSongID READ playingSongID NOTIFY playingSongChanged)

public:
    enum class PageState {
        Songs,   // the grid
        Loading, // nothing to show yet, the first load has not ended
        Failed,  // the load failed and nothing is known to show instead
        Empty,   // nothing matches (or the catalogue holds nothing)
    };
    Q_ENUM(PageState)

    static constexpr qsizetype genreChipLimit = 12;

    explicit MacSongsViewModel(QObject *parent = nullptr);
    ~MacSongsViewModel() override;

    QObject *library() const;
    void setLibrary(QObject *library);
    QObject *player() const;
    void setPlayer(QObject *player);
    bool isOnScreen() const { return m_isOnScreen; }
    void setIsOnScreen(bool onScreen);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    SongSortOption sortOption() const { return m_sortOption; }
    void setSortOption(SongSortOption option);
    QString sortOptionText() const { return rawValue(m_sortOption); }
    void setSortOptionText(const QString &text);
    static QStringList sortOptions();
    QString selectedGenreFilter() const { return m_selectedGenreFilter; }
    void setSelectedGenreFilter(const QString &genre);
    QStringList genreChips() const;
    SongCardListModel *filteredSongs() { return &m_filteredSongs; }
    int count() const { return m_filteredSongs.count(); }
    PageState pageState() const { return m_pageState; }
    QString errorMessage() const { return m_errorMessage; }
    QString playingSongID() const;

    // The page's source list: the store's full list, or while that is empty every song it knows.
    const QList<Song> &allSongs() const { return m_index.songs(); }
    const QStringList &availableGenres() const { return m_index.availableGenres(); }

    // Tests replay shuffles and compare in a chosen locale.
    void setRandomSource(RandomSource *random);
    void setLocale(const QLocale &locale);

    // Plays the shown list from its first song.
    Q_INVOKABLE void playAll();
    // Plays a random song of the shown list, then the others (not its id again) in random order.
    Q_INVOKABLE void shufflePlay();
    Q_INVOKABLE void resetFilters();
    // A genre chip: selects its genre, or clears the filter when it is the selected one.
    Q_INVOKABLE void toggleGenre(const QString &genre);
    // A card's play button: the song at `row` of the shown list as a new one-entry queue.
    Q_INVOKABLE void playSong(int row);
    // The failure's Try Again: loads the full list even though the store has tried.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void libraryChanged();
    void playerChanged();
    void isOnScreenChanged();
    void searchTextChanged();
    void sortOptionChanged();
    void selectedGenreFilterChanged();
    void genresChanged();
    void filteredSongsChanged();
    void pageStateChanged();
    void playingSongChanged();

private:
    void rebuildIndex();
    enum class ListChange { filter, sort, newList };
    void refilter(ListChange change = ListChange::filter);
    void updatePageState();
    void load(bool force);
    void playFirst(const Song &song);
    void addToQueue(const QList<Song> &songs);

    QPointer<MusicLibrary> m_library;
    QPointer<PlayerController> m_player;
    RandomSource *m_random;
    std::unique_ptr<LocalizedText> m_text;
    SongListIndex m_index;
    SongCardListModel m_filteredSongs;
    BoundTask m_load;
    bool m_isOnScreen = false;
    QString m_searchText;
    SongSortOption m_sortOption = SongSortOption::popular;
    QString m_selectedGenreFilter;
    PageState m_pageState = PageState::Loading;
    QString m_errorMessage;
};

} // namespace tunora
