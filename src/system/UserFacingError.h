#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tunora {

// Base of every error a page may show: the text is what the user reads, unchanged.
class UserFacingError : public std::exception {
public:
    virtual QString userFacingText() const = 0;
    const char *what() const noexcept override
    {
        m_what = userFacingText().toStdString();
        return m_what.c_str();
    }

private:
    mutable std::string m_what;
};

// A stopped task unwinds with this; it is never shown to the user.
class Cancelled final : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

} // namespace tunora
