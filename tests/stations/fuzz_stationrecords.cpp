// libFuzzer target over the station records' own JSON form: whatever reads as a record is written
// and read back equal, covers given as relative addresses included.
#include "StationRecordsCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString broken = tunora::test::checkStationRecords(
        QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(broken));
        std::abort();
    }
    return 0;
}
