#pragma once

#include <QUrl>

namespace tunora {

// Opens an address in the user's browser; tests capture what would open.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool open(const QUrl &url) = 0;
};

// The desktop's default browser, through QDesktopServices; http(s) addresses with a host only.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};

} // namespace tunora
