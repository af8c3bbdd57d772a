#pragma once

#include <QByteArrayView>
#include <QString>

// What must hold for any bytes handed to a reader of the programs' files. Each check returns an
// empty text when it holds, else what went wrong; the fuzz targets abort on it and the regression
// test replays saved inputs through the same checks.
namespace Checks {

// A book that loads saves and loads again to the same book.
QString Book(QByteArrayView bytes);
// A settings file that reads writes back and reads again to the same slots and dial mode.
QString Settings(QByteArrayView bytes);
// The number readings agree with a plain model of them, and the written forms read back.
QString Numbers(QByteArrayView bytes);
// The table decoder of code page 932 gives what ICU gives.
QString Cp932(QByteArrayView bytes);
// A converted 2.00 book loads as a welcome book whenever its numbers allow it, within the field
// limits.
QString Conversion(QByteArrayView bytes);

// Cards become entries within the book's field rules, each card gives an entry or a note, and
// the entries written as cards of either version read back unchanged. The whole import, from a
// file into a new book and into an existing one, writes those entries or nothing, and leaves
// the existing book as it was.
QString VCards(QByteArrayView bytes);

// The reader of a CardDAV server's multistatus answers takes only well-formed XML within its
// depth, whatever the bytes.
QString DavAnswers(QByteArrayView bytes);
// A state file that reads writes back to bytes that read again, and writing those gives the same
// bytes: what a sync writes, the next one reads.
QString StateFiles(QByteArrayView bytes);

using Check = QString (*)(QByteArrayView);

// The check of a fuzz target by its name ("book", "settings", ...); null for an unknown name.
Check ByName(QStringView name);

} // namespace Checks
