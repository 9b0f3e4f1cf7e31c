#pragma once

#include "BoundTask.h"
#include "ErrorDescription.h"
#include "PageLoad.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace tunora {

class MusicLibrary;

// What the detail pages' view models share: the store they read, their screen state and their
// load. The page's work starts when the page comes on screen, or when one of its inputs changes
// while it is; as it goes off screen, what its running loads would write is dropped and the work
// stops. Each page keeps its own key (a slug, a genre), what it shows and how it loads.
class DetailPageModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen WRITE setIsOnScreen NOTIFY isOnScreenChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    ~DetailPageModel() override;

    QObject *library() const;
    void setLibrary(QObject *library);
    bool isOnScreen() const { return m_state.isOnScreen(); }
    void setIsOnScreen(bool onScreen) { m_state.setIsOnScreen(onScreen); }
    bool isLoading() const { return m_state.isLoading(); }
    bool hasError() const { return m_state.hasError(); }
    QString errorMessage() const { return m_state.errorMessage(); }

    // A fresh load of the page; the one running before it writes nothing.
    virtual void load() = 0;

Q_SIGNALS:
    void libraryChanged();
    void isOnScreenChanged();
    void isLoadingChanged();
    void errorMessageChanged();

protected:
    using Describe = QString (*)(const std::exception_ptr &);

    explicit DetailPageModel(QObject *parent = nullptr);

    // What runs while the page is on screen, and what stops as it leaves: by default its load.
    virtual void startWork() { load(); }
    virtual void stopWork() { m_load.cancel(); }

    // Sets the page's key (its slug, its genre) and says so; on screen, the page loads it.
    template <typename Owner>
    void setKey(Owner *owner, void (Owner::*changed)(), QString &key, const QString &value)
    {
        m_state.setInput(owner, changed, key, value);
    }

    // A new load's stamp; none, the load failed as unconfigured, without a store.
    std::optional<PageLoad::Stamp> beginLoad();
    // Whether an answer is dropped: its page is gone, or its load was stopped or superseded, or
    // it failed by being cancelled (which is never shown).
    static bool isStale(const DetailPageModel *page, const std::stop_token &stop, PageLoad::Stamp stamp,
                        const std::exception_ptr &failure = {});
    // Whether a load ends at this answer: dropped when stale, shown with `describe`'s text when it
    // failed.
    static bool endsAt(DetailPageModel *page, const std::stop_token &stop, PageLoad::Stamp stamp,
                       const std::exception_ptr &failure, Describe describe = errorDescription);
    // The store a running load reads; a store gone meanwhile fails the load as unconfigured.
    static MusicLibrary &storeOf(const QPointer<MusicLibrary> &library);

    // Loads the page in one step: `fetch(store, stop)` is awaited and its answer goes to `show`,
    // which the load's end follows, unless the answer is stale. A failure shows `describe`'s text.
    template <typename Fetch, typename Show>
    void startLoad(Fetch fetch, Show show, Describe describe = errorDescription);

    QPointer<MusicLibrary> m_library;
    PageLoad m_state{true};
    BoundTask m_load;
};

template <typename Fetch, typename Show>
void DetailPageModel::startLoad(Fetch fetch, Show show, Describe describe)
{
    using Answer = typename std::invoke_result_t<Fetch &, MusicLibrary &, std::stop_token>::value_type;
    const std::optional<PageLoad::Stamp> stamp = beginLoad();
    if (!stamp)
        return;
    m_load.start([self = QPointer<DetailPageModel>(this), library = m_library, fetch = std::move(fetch),
                  show = std::move(show), describe, stamp = *stamp](std::stop_token stop) -> QCoro::Task<> {
        std::optional<Answer> answer;
        std::exception_ptr failure;
        try {
            answer = co_await fetch(storeOf(library), stop);
        } catch (...) {
            failure = std::current_exception();
        }
        if (endsAt(self, stop, stamp, failure, describe))
            co_return;
        show(std::move(*answer));
        self->m_state.succeed(stamp);
    });
}

} // namespace tunora
