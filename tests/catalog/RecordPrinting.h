#pragma once

#include "Artist.h"
#include "Lyrics.h"
#include "Song.h"
#include "StrictJsonWriter.h"

#include <QtTest/qtestcase.h>

#include <optional>

// QCOMPARE shows records in their persisted JSON; found by argument-dependent lookup.
namespace tunora {

template<typename T>
    requires requires(const T &value) { StrictJsonWriter::write(value); }
char *toString(const T &value)
{
    return qstrdup(StrictJsonWriter::write(value).constData());
}

template<typename T>
    requires requires(const T &value) { StrictJsonWriter::write(value); }
char *toString(const std::optional<T> &value)
{
    return qstrdup(value ? StrictJsonWriter::write(*value).constData() : "(absent)");
}

} // namespace tunora
