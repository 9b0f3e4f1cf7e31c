#pragma once

#include "BoundTask.h"
#include "BrowseCatalogModel.h"
#include "PageLoad.h"
#include "ProfileSummary.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tunora {

class ProfileRepository;

// The signed-in Likes page: the library summary, read from the profile service each time the
// page comes on screen, whose liked songs the page lists. Leaving stops the read and a stopped
// read is never shown; a summary once read stays through a failed read.
class MacLikesViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The profile service; null when the app has none.
    Q_PROPERTY(QObject *repository READ repository WRITE setRepository NOTIFY repositoryChanged)
    Q_PROPERTY(bool isOnScreen READ isOnScreen WRITE setIsOnScreen NOTIFY isOnScreenChanged)
    Q_PROPERTY(tunora::BrowseCatalogModel::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    // A tunora::ProfileSummary, or nothing until one is read.
    Q_PROPERTY(QVariant summary READ summaryValue NOTIFY stateChanged)

public:
    explicit MacLikesViewModel(QObject *parent = nullptr);
    ~MacLikesViewModel() override;

    QObject *repository() const;
    void setRepository(QObject *repository);
    bool isOnScreen() const { return m_state.isOnScreen(); }
    void setIsOnScreen(bool onScreen) { m_state.setIsOnScreen(onScreen); }
    BrowseCatalogModel::State state() const;
    QString message() const { return m_summary ? QString() : m_state.errorMessage(); }
    QVariant summaryValue() const;

    Q_INVOKABLE void load();

Q_SIGNALS:
    void repositoryChanged();
    void isOnScreenChanged();
    void stateChanged();

private:
    QPointer<ProfileRepository> m_repository;
    PageLoad m_state;
    std::optional<ProfileSummary> m_summary;
    BoundTask m_load;
};

} // namespace tunora
