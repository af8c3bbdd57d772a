#pragma once

#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

// Which characters the book file's code page (Windows code page 932) can hold. Kept beside the
// book because the entry fields need it as much as the file does.

// Single bytes that Windows reads as characters of their own although the code page assigns them
// nothing; read and written back as themselves, they keep an untouched entry byte for byte.
inline constexpr std::array<std::pair<uint8_t, char16_t>, 5> cp932LoneBytes{{
    {0x80, 0x0080},
    {0xA0, 0xF8F0},
    {0xFD, 0xF8F1},
    {0xFE, 0xF8F2},
    {0xFF, 0xF8F3},
}};

// The byte a lone-byte character stands for.
constexpr std::optional<uint8_t> Cp932LoneByte(char16_t c) {
    for (const auto& [byte, ch] : cp932LoneBytes) {
        if (ch == c) {
            return byte;
        }
    }
    return std::nullopt;
}

// Position of the first character code page 932 cannot hold (the first unit of a surrogate pair,
// or a lone surrogate); -1 when it can hold them all.
qsizetype FirstCharOutsideCp932(QStringView text);
