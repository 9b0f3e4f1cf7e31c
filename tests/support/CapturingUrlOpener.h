#pragma once

#include "UrlOpener.h"

#include <QList>
#include <QUrl>

namespace tunora::test {

// Remembers what would have opened in the browser.
class CapturingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return !fails;
    }
    QList<QUrl> opened;
    // As a desktop without a browser answers.
    bool fails = false;
};

} // namespace tunora::test
