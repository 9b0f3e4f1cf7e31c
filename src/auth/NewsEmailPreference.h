#pragma once

#include <QString>

#include <optional>

namespace tunora {

class StrictJsonReader;
class StrictJsonWriter;

// The user's choice about news and event e-mails, as the web API stores it now.
struct NewsEmailPreference {
    bool subscribed = false;
    bool promptCompleted = false;
    // "failed" while the mailing list has not taken the choice yet.
    QString syncStatus;
    std::optional<QString> syncError;

    static NewsEmailPreference fromJson(const StrictJsonReader &json);
    void writeJson(StrictJsonWriter &json) const;
};

} // namespace tunora
