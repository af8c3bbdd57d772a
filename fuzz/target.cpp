// One libFuzzer target per check; FUZZ_TARGET names the check.
#include "fuzz/Checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The check is looked up on the first input and kept. FUZZ_TARGET must be a name ByName knows,
// because the pointer is called directly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Checks::Check check = Checks::ByName(QStringLiteral(FUZZ_TARGET));
    const QString problem = check(QByteArrayView(data, qsizetype(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", FUZZ_TARGET, problem.toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}
