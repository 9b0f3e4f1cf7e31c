/*
 * Fills in the JSON bodies of refusals, so that callers such as CandidateSearch::call() throw
 * status and body as one object.
 */
#include "ApiError.h"

namespace tunora::devserver {

ApiError ApiError::dataApi(int status, const QString &code, const QString &message, const QString &details)
{
    // Empty details become JSON null, so the object has the same four keys either way.
    return ApiError(status, QJsonObject{{"code", code},
                                        {"message", message},
                                        {"details", details.isEmpty() ? QJsonValue() : QJsonValue(details)},
                                        {"hint", QJsonValue()}});
}

ApiError ApiError::service(int status, const QString &message)
{
    return ApiError(status, QJsonObject{{"error", message}});
}

} // namespace tunora::devserver
