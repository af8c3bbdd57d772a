#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// A number as phones and address books write it, in the form the book's number field accepts.
struct BookPhone {
    QString number;    // ASCII digits and "-" only
    QString extension; // what followed ";ext=", "x", "ext." or the first pause; empty when nothing did
};

// "+81", with or without the trunk 0 or "(0)" after it, becomes the one leading 0 of a call
// within the country, another country code the 010 prefix of an international call from it, set
// apart by a hyphen, with the trunk 0 after it left out as a call from abroad dials it ("(0)"
// always, a plain 0 for the countries whose numbers never begin with one: +82, +86, ...);
// spaces, dots, slashes and parentheses become single hyphens between digits. An extension, or
// what follows a pause or wait (p, w, ",", ";"), is kept apart. Nothing when the number holds
// anything else (letters, "#", "*") or no digit at all.
std::optional<BookPhone> BookNumber(QStringView text);
