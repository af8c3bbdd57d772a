// cp932-table FILE writes code page 932's lookup tables (cp932/Cp932Table.h) as the C++ source
// FILE, each entry read or written by ICU's windows-932 converter as the program reads and writes
// it (the same reference the tests check the program against). cp932-table --check FILE fails when FILE
// differs.
#include "cp932/Cp932Table.h"
#include "tests/support/IcuCp932.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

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

// One or two bytes as the encode table holds them.
uint16_t Written(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return Cp932EncodeTable::nothing;
    }
    return bytes.size() == 1 ? uint8_t(bytes[0]) : uint16_t(uint8_t(bytes[0]) * 0x100 + uint8_t(bytes[1]));
}

std::unique_ptr<Cp932EncodeTable> MakeEncodeTable() {
    auto t = std::make_unique<Cp932EncodeTable>();
    std::vector<std::array<uint16_t, 256>> rows;
    for (int high = 0; high < 256; ++high) {
        std::array<uint16_t, 256> row;
        for (int low = 0; low < 256; ++low) {
            const QChar unit(char16_t(high * 0x100 + low));
            const QByteArray bytes = IcuCp932::Encode(QStringView(&unit, 1));
            if (bytes.size() > 2 || (bytes.size() == 2 && uint8_t(bytes[0]) < 0x81)) {
                return nullptr;
            }
            row[size_t(low)] = Written(bytes);
        }
        auto found = std::find(rows.begin(), rows.end(), row);
        if (found == rows.end()) {
            if (rows.size() == Cp932EncodeTable::rowCount) {
                return nullptr;
            }
            found = rows.insert(rows.end(), row);
        }
        t->rowOf[high] = uint8_t(found - rows.begin());
    }
    if (rows.size() != Cp932EncodeTable::rowCount) {
        return nullptr;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        std::copy(rows[r].begin(), rows[r].end(), t->rows[r]);
    }
    // Beyond U+FFFF: one substitution, and the ranges that write nothing.
    std::optional<uint16_t> substitution;
    int silent = 0;
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        const QByteArray bytes = IcuCp932::Encode(QString::fromUcs4(&c, 1));
        if (!bytes.isEmpty()) {
            if (bytes.size() != 2 || (substitution && *substitution != Written(bytes))) {
                return nullptr;
            }
            substitution = Written(bytes);
        } else if (silent > 0 && t->silent[silent - 1][1] == c - 1) {
            t->silent[silent - 1][1] = c;
        } else if (silent == Cp932EncodeTable::silentRangeCount) {
            return nullptr;
        } else {
            t->silent[silent][0] = t->silent[silent][1] = c;
            ++silent;
        }
    }
    if (!substitution || silent != Cp932EncodeTable::silentRangeCount) {
        return nullptr;
    }
    t->supplementary = *substitution;
    return t;
}

QByteArray Hex(auto v) {
    return "0x" + QByteArray::number(uint(v), 16).toUpper().rightJustified(sizeof v * 2, '0');
}

void AddRow(QByteArray& out, const auto& values) {
    out += "    {";
    int column = 0;
    for (const auto v : values) {
        out += column % 16 == 0 ? "\n        " : " ";
        out += Hex(v) + ',';
        ++column;
    }
    out += "\n    },\n";
}

QByteArray Source(const Cp932Table& t, const Cp932EncodeTable& e) {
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
    out += "    },\n};\n\n";
    out += "constinit const Cp932EncodeTable cp932EncodeTable = {\n";
    AddRow(out, e.rowOf);
    out += "    {\n";
    for (const auto& row : e.rows) {
        AddRow(out, row);
    }
    out += "    },\n    " + Hex(e.supplementary) + ",\n    {\n";
    for (const auto& range : e.silent) {
        out += "        {" + Hex(range[0]) + ", " + Hex(range[1]) + "},\n";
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
    const std::unique_ptr<Cp932EncodeTable> encodeTable = MakeEncodeTable();
    if (!encodeTable) {
        std::fputs("cp932-table: what the converter writes does not fit the table's sizes "
                   "(cp932/Cp932Table.h)\n",
                   stderr);
        return 1;
    }
    const QByteArray source = Source(*table, *encodeTable);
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
