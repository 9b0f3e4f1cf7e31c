#include "ErrorDescription.h"

#include "UserFacingError.h"

namespace tunora {

QString errorDescription(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError &userFacing) {
        return userFacing.userFacingText();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
}

} // namespace tunora
