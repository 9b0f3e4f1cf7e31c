#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tunora {

// What a page shows about its load: whether one runs, the message of the last failure, and the
// stamp of the newest load. Each load takes a stamp when it starts and hands it back with its
// answer; an answer under an older stamp (a load superseded by a newer one, or by the page going
// off screen) writes nothing. The owning view model forwards the signals as its own.
//
// A page that loads while it is on screen also hands over the work that follows its screen state
// (`setWork`): it starts when the page comes on screen or when an input of the page (its store,
// slug or genre) changes while it is; going off screen drops whatever the running loads would
// write and stops that work.
class PageLoad : public QObject {
    Q_OBJECT

public:
    using Stamp = quint64;

    explicit PageLoad(bool isLoading = false, QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    bool hasError() const { return m_errorMessage.has_value(); }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }

    // A new load: loading, no failure shown, and a stamp that supersedes every earlier one.
    Stamp begin();
    // Drops whatever a running load would write, leaving what shows as it is. The stamp returned
    // is the newest, for work that writes without showing a load.
    Stamp supersede() { return ++m_stamp; }
    bool isCurrent(Stamp stamp) const { return stamp == m_stamp; }
    // The load under `stamp` answered: loading ends and no failure shows, whatever an older load
    // left. False, with nothing changed, when superseded.
    bool succeed(Stamp stamp);
    // The load under `stamp` failed with `message`. False, with nothing changed, when superseded.
    bool fail(Stamp stamp, const QString &message);

    // For pages whose overlapping loads all show what they bring, the last to answer winning: the
    // load under `stamp` answered, with `failure` or without. An answer older than one already
    // settled writes nothing (false); an older one settles at once even while a newer load runs,
    // and the newer one replaces it when it answers.
    bool settle(Stamp stamp, const std::optional<QString> &failure);
    // Whether an answer under `stamp` would still be shown by `settle`.
    bool maySettle(Stamp stamp) const { return stamp > m_settled; }

    // For states a page sets without a load (a page that cannot load at all).
    void setIsLoading(bool loading);
    void setErrorMessage(const std::optional<QString> &message);

    void setWork(std::function<void()> start, std::function<void()> stop);
    bool isOnScreen() const { return m_isOnScreen; }
    // Says so, then starts the page's work, or supersedes the running loads and stops it.
    void setIsOnScreen(bool onScreen);
    // Sets an input of the page and says so through the owner's `changed` signal; on screen, the
    // page's work starts again for the new value.
    template <typename Owner, typename Field, typename Value>
    void setInput(Owner *owner, void (Owner::*changed)(), Field &field, const Value &value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT (owner->*changed)();
        if (m_isOnScreen && m_start)
            m_start();
    }

Q_SIGNALS:
    void isLoadingChanged();
    void errorMessageChanged();
    void isOnScreenChanged();

private:
    bool m_isLoading;
    bool m_isOnScreen = false;
    std::optional<QString> m_errorMessage;
    Stamp m_stamp = 0;
    // The newest stamp whose answer `settle` showed.
    Stamp m_settled = 0;
    std::function<void()> m_start;
    std::function<void()> m_stop;
};

} // namespace tunora
