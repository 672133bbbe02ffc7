// Race-checker builds only, linked into the report helper: its engine is
// kept as the test programs keep theirs (motorpreso.h). The helper waits
// idle between reads, long enough for the client to unload the engine. The
// scratch attachment is made at the helper's first detach, not with its
// first attachment: a read cancelled at once kills the helper, and that
// kill must land in the read, as in the program.
#include "motorpreso.h"
#include <QTemporaryDir>
#include <ibase.h>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

extern "C" ISC_STATUS isc_detach_database(ISC_STATUS *st, isc_db_handle *anexo) {
    using Solta = ISC_STATUS (*)(ISC_STATUS *, isc_db_handle *);
    static const auto seguinte = reinterpret_cast<Solta>(dlsym(RTLD_NEXT, "isc_detach_database"));
    static std::once_flag uma;
    std::call_once(uma, [] {
        static QTemporaryDir pasta;
        seguraMotorFirebird(pasta.path());
        std::atexit(soltaMotorFirebird);
    });
    return seguinte(st, anexo);
}
