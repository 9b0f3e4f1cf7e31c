#pragma once

#include "ImageCache.h"

#include <QTemporaryDir>

#include <memory>

namespace tunora::bench {

// The pictures' cache every view reads through, in a folder of its own that goes with it.
class BenchPictures {
public:
    explicit BenchPictures(std::shared_ptr<HTTPClient> http) : m_cache(m_folder.path(), std::move(http))
    {
        ImageCache::setShared(&m_cache);
    }
    ~BenchPictures() { ImageCache::setShared(nullptr); }
    BenchPictures(const BenchPictures &) = delete;
    BenchPictures &operator=(const BenchPictures &) = delete;

private:
    QTemporaryDir m_folder;
    ImageCache m_cache;
};

} // namespace tunora::bench
