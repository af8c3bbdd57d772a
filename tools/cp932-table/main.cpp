// cp932-table FILE writes code page 932's lookup tables (cp932/Cp932Table.h) as the C++ source
// FILE, each entry read by ICU's windows-932 converter as the program reads it (the same reading
// the tests check the program against). cp932-table --check FILE fails when FILE differs.
#include "cp932/Cp932Table.h"
#include "tests/support/IcuCp932.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

bool IsLeadByte(int b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The character that bytes read as when they make exactly one; 0 when they make more.
char16_t OneCharacter(const QByteArray& bytes) {
    const QString text = IcuCp932::Decode(bytes);
    return text.size() == 1 ? text[0].unicode() : 0;
}

// The table is 31 KB: kept off the stack.
std::unique_ptr<Cp932Table> MakeTable() {
    auto t = std::make_unique<Cp932Table>();
    uint8_t rows = 0;
    for (int b = 0; b < 256; ++b) {
        t->single[b] = 0;
        t->leadRow[b] = Cp932Table::notLead;
        if (!IsLeadByte(b)) {
            t->single[b] = OneCharacter(QByteArray(1, char(b)));
            continue;
        }
        if (rows == Cp932Table::leadBytes) {
            return nullptr;
        }
        t->leadRow[b] = rows;
        for (int next = 0; next < 256; ++next) {
            const char both[] = {char(b), char(next)};
            t->pair[rows][next] = OneCharacter(QByteArray(both, 2));
        }
        ++rows;
    }
    return rows == Cp932Table::leadBytes ? std::move(t) : nullptr;
}

void AddRow(QByteArray& out, const auto& values) {
    out += "    {";
    int column = 0;
    for (const auto v : values) {
        out += column % 16 == 0 ? "\n        " : " ";
        out += "0x" + QByteArray::number(uint(v), 16).toUpper().rightJustified(sizeof v * 2, '0') + ',';
        ++column;
    }
    out += "\n    },\n";
}

QByteArray Source(const Cp932Table& t) {
    QByteArray out = "// Made by tools/cp932-table from ICU's windows-932 converter: do not edit.\n"
                     "// clang-format off\n"
                     "#include \"cp932/Cp932Table.h\"\n\n"
                     "constinit const Cp932Table cp932Table = {\n";
    AddRow(out, t.single);
    AddRow(out, t.leadRow);
    out += "    {\n";
    for (const auto& row : t.pair) {
        AddRow(out, row);
    }
    out += "    },\n};\n// clang-format on\n";
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fputs("usage: cp932-table [--check] FILE\n", stderr);
        return 2;
    }
    const std::unique_ptr<Cp932Table> table = MakeTable();
    if (!table) {
        std::fputs("cp932-table: the lead bytes do not fit the table\n", stderr);
        return 1;
    }
    const QByteArray source = Source(*table);
    QFile file(QString::fromLocal8Bit(argv[argc - 1]));
    if (check) {
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != source) {
            std::fprintf(stderr,
                         "cp932-table: %s is not what ICU's converter gives; build the target "
                         "update-cp932-table to write it anew\n",
                         argv[2]);
            return 1;
        }
        return 0;
    }
    if (!file.open(QIODevice::WriteOnly) || file.write(source) != source.size() || !file.flush()) {
        std::fprintf(stderr, "cp932-table: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
