#include "DetailPageModel.h"

#include "CatalogError.h"
#include "MusicLibrary.h"

namespace tunora {

DetailPageModel::DetailPageModel(QObject *parent) : QObject(parent)
{
    connect(&m_state, &PageLoad::isOnScreenChanged, this, &DetailPageModel::isOnScreenChanged);
    m_state.setWork([this] { startWork(); }, [this] { stopWork(); });
    connect(&m_state, &PageLoad::isLoadingChanged, this, &DetailPageModel::isLoadingChanged);
    connect(&m_state, &PageLoad::errorMessageChanged, this, &DetailPageModel::errorMessageChanged);
}

DetailPageModel::~DetailPageModel() = default;

QObject *DetailPageModel::library() const
{
    return m_library;
}

void DetailPageModel::setLibrary(QObject *library)
{
    m_state.setInput(this, &DetailPageModel::libraryChanged, m_library, qobject_cast<MusicLibrary *>(library));
}

std::optional<PageLoad::Stamp> DetailPageModel::beginLoad()
{
    const PageLoad::Stamp stamp = m_state.begin();
    if (m_library)
        return stamp;
    m_state.fail(stamp, CatalogError::invalidConfiguration().userFacingText());
    return std::nullopt;
}

bool DetailPageModel::isStale(const DetailPageModel *page, const std::stop_token &stop, PageLoad::Stamp stamp,
                              const std::exception_ptr &failure)
{
    return !page || stop.stop_requested() || !page->m_state.isCurrent(stamp)
        || (failure && MusicLibrary::isCancellation(failure));
}

bool DetailPageModel::endsAt(DetailPageModel *page, const std::stop_token &stop, PageLoad::Stamp stamp,
                             const std::exception_ptr &failure, Describe describe)
{
    if (isStale(page, stop, stamp, failure))
        return true;
    if (!failure)
        return false;
    page->m_state.fail(stamp, describe(failure));
    return true;
}

MusicLibrary &DetailPageModel::storeOf(const QPointer<MusicLibrary> &library)
{
    if (!library)
        throw CatalogError::invalidConfiguration();
    return *library;
}

} // namespace tunora
