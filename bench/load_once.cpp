// load_once FOLDER [floor]: loads FOLDER's book once, as a starting program does, and prints how
// long the load took in nanoseconds. With "floor", reads the same file and decodes it in one ICU
// call instead. bench_book runs it as a fresh process; under callgrind it is a process that only
// loads the book.
#include "storage/BookFile.h"

#include <QFile>

#include <unicode/ucnv.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

void readAndDecode(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return;
    }
    const QByteArray bytes = f.readAll();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-932", &status);
    std::vector<UChar> out(size_t(bytes.size()) + 1);
    status = U_ZERO_ERROR;
    ucnv_toUChars(converter, out.data(), int32_t(out.size()), bytes.data(), int32_t(bytes.size()), &status);
    ucnv_close(converter);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: load_once FOLDER [floor]\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + u'/';
    const bool floor = argc > 2 && std::strcmp(argv[2], "floor") == 0;
    PhoneBook book;
    const auto start = std::chrono::steady_clock::now();
    bool loaded = true;
    if (floor) {
        readAndDecode(folder + bookFileName);
    } else {
        loaded = LoadBook(book, folder).outcome == LoadOutcome::Loaded;
    }
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%lld\n", static_cast<long long>(ns.count()));
    return loaded ? 0 : 1;
}
