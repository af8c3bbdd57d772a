#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// A number as phones and address books write it, in the form the book's number field accepts.
struct BookPhone {
    QString number;    // ASCII digits and "-" only
    QString extension; // what followed ";ext=", "x", "ext." or the first pause; empty when nothing did
    QStringList words; // words written before or after the number ("(US)"), left out of it
};

// A number dialled from Japan. One that libphonenumber calls valid is written as that country's
// rules say: another country's after the 010 prefix, its trunk prefix dropped ("+44 020 …" is
// 010-44-20-…), a Japanese one as the user grouped it, or, written without separators, in the
// national format (03-1234-5678). Any other keeps its digits as written, "+81" with or without the
// trunk 0 becoming the one leading 0 and another country code the 010 prefix; spaces, dots,
// slashes and parentheses become single hyphens between digits. An extension, or what follows a
// pause or wait (p, w, ",", ";"), is kept apart; words before or after the number are left out.
// Nothing when the number holds anything else (letters, "#", "*" among the digits) or no digit.
std::optional<BookPhone> BookNumber(QStringView text);
