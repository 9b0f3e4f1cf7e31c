#pragma once

#include "StrictJsonWriter.h"

#include <QList>
#include <QtTest/qtestcase.h>

#include <optional>

// QCOMPARE shows records in their persisted JSON; found by argument-dependent lookup.
namespace tunora {

template<typename T>
concept WritesJson = requires(const T &value, StrictJsonWriter &json) { value.writeJson(json); };

template<WritesJson T>
char *toString(const T &value)
{
    return qstrdup(StrictJsonWriter::write(value).constData());
}

template<WritesJson T>
char *toString(const QList<T> &values)
{
    return qstrdup(StrictJsonWriter::write(values).constData());
}

template<WritesJson T>
char *toString(const std::optional<T> &value)
{
    return qstrdup(value ? StrictJsonWriter::write(*value).constData() : "(absent)");
}

} // namespace tunora
