#pragma once

#include "NewsEmailPreference.h"

#include <QCoroTask>
#include <QString>

#include <stop_token>

namespace tunora {

// The signed-in user's own data on the web API. Main thread; operations throw the repository's
// user-facing errors, Cancelled once `stop` is requested.
class ProfileRepository {
public:
    virtual ~ProfileRepository() = default;

    virtual QCoro::Task<NewsEmailPreference> newsEmailPreference(std::stop_token stop = {}) = 0;
    // Stores the answer; "signup" and "prompt" also mark the consent prompt as answered.
    virtual QCoro::Task<NewsEmailPreference> updateNewsEmailPreference(bool subscribed, QString source,
                                                                       std::stop_token stop = {}) = 0;
};

} // namespace tunora
