#pragma once

#include <QString>
#include <QTest>

namespace tunora::test {

// Set by tools/test.sh, which has installed every package the tests use first.
inline bool everyPieceIsRequired()
{
    return qEnvironmentVariableIntValue("TUNORA_TESTS_REQUIRE_ALL") == 1;
}

} // namespace tunora::test

// Skips a test that needs what this machine lacks: a package, a font, a kernel feature, a bus
// that does not start. Where everything is installed (TUNORA_TESTS_REQUIRE_ALL=1) the missing
// piece is a fault and the test fails instead: a skip there would pass an entry that checked
// nothing. A skip that leaves a case to the other registration of the same test stays a QSKIP.
#define TUNORA_SKIP_MISSING(reason) \
    do { \
        if (::tunora::test::everyPieceIsRequired()) \
            QFAIL(qPrintable(QStringLiteral("Missing where the test command needs it: ") + QString::fromUtf8(reason))); \
        QSKIP(reason); \
    } while (false)
