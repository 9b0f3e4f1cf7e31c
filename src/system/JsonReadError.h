#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tunora {

// Why a strict JSON read failed, and where: `path` names the value in the document ("$" is the
// root, then ".key" and "[index]" steps, as in "$[1].viewCount"). For diagnostics only: readers
// map it to their own error kind (a repository to CatalogError::invalidResponse()).
class JsonReadError : public std::exception {
public:
    JsonReadError(QString path, QString reason);

    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_path;
    QString m_reason;
    std::string m_what;
};

} // namespace tunora
