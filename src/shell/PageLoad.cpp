#include "PageLoad.h"

namespace tunora {

PageLoad::PageLoad(bool isLoading, QObject *parent) : QObject(parent), m_isLoading(isLoading) {}

PageLoad::Stamp PageLoad::begin()
{
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    return ++m_stamp;
}

bool PageLoad::succeed(Stamp stamp)
{
    if (!isCurrent(stamp))
        return false;
    // A failure shown by an older load (see settle) ends with the newer load's success.
    setErrorMessage(std::nullopt);
    setIsLoading(false);
    return true;
}

bool PageLoad::settle(Stamp stamp, const std::optional<QString> &failure)
{
    if (!maySettle(stamp))
        return false;
    m_settled = stamp;
    if (failure ? fail(stamp, *failure) : succeed(stamp))
        return true;
    setErrorMessage(failure);
    setIsLoading(false);
    return true;
}

bool PageLoad::fail(Stamp stamp, const QString &message)
{
    if (!isCurrent(stamp))
        return false;
    setErrorMessage(message);
    setIsLoading(false);
    return true;
}

void PageLoad::setIsLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

void PageLoad::setErrorMessage(const std::optional<QString> &message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = message;
    Q_EMIT errorMessageChanged();
}

void PageLoad::setWork(std::function<void()> start, std::function<void()> stop)
{
    m_start = std::move(start);
    m_stop = std::move(stop);
}

void PageLoad::setIsOnScreen(bool onScreen)
{
    if (onScreen == m_isOnScreen)
        return;
    m_isOnScreen = onScreen;
    Q_EMIT isOnScreenChanged();
    if (m_isOnScreen) {
        if (m_start)
            m_start();
        return;
    }
    // What the page was loading is dropped: it loads afresh when it is back.
    supersede();
    if (m_stop)
        m_stop();
}

} // namespace tunora
