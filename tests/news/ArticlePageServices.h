#pragma once

#include "FakeRepositories.h"
#include "MusicLibrary.h"
#include "ScriptedAuthClient.h"

#include <memory>

namespace tunora::test {

// What the article page stands on in a test: a scripted news service, the library that loads
// through it, and a scripted sign-in. A test class derives from it and opens it in its init().
class ArticlePageServices {
protected:
    void openServices()
    {
        m_news = std::make_shared<FakeNewsRepository>();
        m_library = std::make_unique<MusicLibrary>(std::make_shared<FakeCatalogRepository>(), nullptr, nullptr,
                                                   nullptr, m_news);
        m_clerk = std::make_unique<ScriptedAuthClient>();
    }
    // The reader Ada signs in.
    void signIn() { m_clerk->setUser(ClerkUser{.id = "u1", .firstName = "Ada"}); }

    std::shared_ptr<FakeNewsRepository> m_news;
    std::unique_ptr<MusicLibrary> m_library;
    std::unique_ptr<ScriptedAuthClient> m_clerk;
};

} // namespace tunora::test
