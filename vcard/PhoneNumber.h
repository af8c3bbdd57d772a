#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// A number as phones and address books write it, in the form the book's number field accepts:
// ASCII digits and "-" only. "+81" becomes the leading 0 of a call within the country, another
// country code the 010 prefix of an international call from it; spaces, dots, slashes and
// parentheses become single hyphens between digits. Nothing when the number holds anything else
// (letters, "#", "*", pauses) or no digit at all.
std::optional<QString> BookNumber(QStringView text);
