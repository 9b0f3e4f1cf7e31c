#pragma once

#include "Artist.h"
#include "BoundTask.h"
#include "PageLoad.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tunora {

class LibraryController;
class ProfileRepository;

// The followed artists page: the artists the profile service lists, then, by id alone, every
// artist the library state follows that the list lacks. It loads each time the page comes on
// screen; leaving the page stops the load, and a stopped load is never shown as an error. A load
// that fails keeps the artists shown before and says why; a later one that succeeds clears that.
class FollowingViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    Q_PROPERTY(QObject *library READ library WRITE setLibrary NOTIFY libraryChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorTextChanged)
    // Each {id, name, slug, bio (empty when none), avatarURL (empty when none)}.
    Q_PROPERTY(QVariantList artists READ artistValues NOTIFY artistsChanged)
    Q_PROPERTY(QStringList unresolvedIDs READ unresolvedIDs NOTIFY unresolvedIDsChanged)
    // Nothing loaded and nothing followed.
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY unresolvedIDsChanged)

public:
    explicit FollowingViewModel(QObject *parent = nullptr);
    ~FollowingViewModel() override;

    QObject *repository() const;
    void setRepository(QObject *repository);
    QObject *library() const;
    void setLibrary(QObject *library);

    bool isLoading() const { return m_state.isLoading(); }
    QString errorText() const { return m_state.errorMessage(); }
    bool hasError() const { return m_state.hasError(); }
    const QList<Artist> &artists() const { return m_artists; }
    QVariantList artistValues() const;
    QStringList unresolvedIDs() const;
    bool isEmpty() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void repositoryChanged();
    void libraryChanged();
    void isLoadingChanged();
    void errorTextChanged();
    void artistsChanged();
    void unresolvedIDsChanged();

private:

    QPointer<ProfileRepository> m_repository;
    QPointer<LibraryController> m_library;
    QMetaObject::Connection m_followsConnection;
    QList<Artist> m_artists;
    PageLoad m_state{true};
    BoundTask m_load;
};

} // namespace tunora
