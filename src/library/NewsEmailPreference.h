#pragma once

#include "StrictJsonReader.h"

#include <QString>

#include <optional>

namespace tunora {

// The user's choice about news and event e-mails, as the web API stores it.
struct NewsEmailPreference {
    bool subscribed = false;
    // Whether the user has answered the consent prompt (or the sign-up opt-in).
    bool promptCompleted = false;
    QString syncStatus;
    std::optional<QString> syncError;

    static NewsEmailPreference fromJson(const StrictJsonReader &json)
    {
        return {json.required<bool>("subscribed"), json.required<bool>("promptCompleted"), json.required<QString>("syncStatus"),
                json.optional<QString>("syncError")};
    }
};

} // namespace tunora
