#pragma once

#include "Artist.h"
#include "HTTPClient.h"
#include "NewsEmailPreference.h"
#include "ProfileSummary.h"
#include "Song.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <stop_token>

namespace tunora {

// The signed-in user's own data on the web API: library summary, name, followed artists, listening
// history and the news e-mail preference. Views receive one as `profileRepository` (none when the
// app has no web API host) and never make one. Main thread only; every operation throws
// RecommendationsError::unauthorized() when nobody is signed in, CatalogError for a refused or
// unreadable answer, and the transport's own errors (Cancelled once `stop` is requested).
class ProfileRepository : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the app")

public:
    using QObject::QObject;

    virtual QCoro::Task<ProfileSummary> fetchSummary(std::stop_token stop = {}) = 0;
    // Stores the two names joined as the web API's copy of the user's name.
    virtual QCoro::Task<> setName(QString firstName, QString lastName, std::stop_token stop = {}) = 0;
    // The same request with `name` sent as given, for a caller that judges the answer itself (the
    // name dialog reads a refusal's text from the body): every status comes back. An absent or
    // empty token is refused before anything is sent.
    virtual QCoro::Task<HttpResult> sendName(QString name, std::chrono::milliseconds timeout, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<QList<Artist>> followedArtists(std::stop_token stop = {}) = 0;
    // Newest first; an answer that cannot be read gives an empty list.
    virtual QCoro::Task<QList<Song>> listeningHistory(qint64 limit, std::stop_token stop = {}) = 0;
    virtual QCoro::Task<NewsEmailPreference> newsEmailPreference(std::stop_token stop = {}) = 0;
    // `source` says where the choice was made: "signup", "prompt" or "profile". Returns the
    // preference as the server stored it, which may differ from the one asked for.
    virtual QCoro::Task<NewsEmailPreference> updateNewsEmailPreference(bool subscribed, QString source,
                                                                       std::stop_token stop = {}) = 0;
};

} // namespace tunora
