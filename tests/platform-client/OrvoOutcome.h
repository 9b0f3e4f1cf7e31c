#pragma once

#include "JsonReadError.h"
#include "TransportError.h"
#include "UserFacingError.h"
#include "WaitFor.h"

#include <QCoroTask>
#include <QString>

#include <type_traits>

namespace tunora::test {

// What an operation ended with, as one comparable text: "ok <body>" (bytes) or "ok", an error's
// own text, "transport <kind>" or "json <reason>". A cancellation is not caught: it fails the test.
template<typename T>
QString outcomeOf(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_same_v<T, QByteArray>)
            return QStringLiteral("ok ") + QString::fromUtf8(test::waitFor(std::move(task)));
        else
            test::waitFor(std::move(task));
        return QStringLiteral("ok");
    } catch (const TransportError &error) {
        return QStringLiteral("transport %1").arg(int(error.kind()));
    } catch (const UserFacingError &error) {
        return error.userFacingText();
    } catch (const JsonReadError &error) {
        return QStringLiteral("json ") + error.reason();
    }
}

inline QString transportText(TransportError::Kind kind)
{
    return QStringLiteral("transport %1").arg(int(kind));
}

} // namespace tunora::test
