#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Windows code page 932 (Shift_JIS with the NEC and IBM extensions). The only place where the
// program's text becomes bytes and back.
namespace Cp932 {

// Bytes that are not valid code page 932 become U+FFFD; the single bytes 0x80, 0xA0 and 0xFD to
// 0xFF become the characters Windows reads (book/Repertoire.h), which Encode writes back.
QString Decode(QByteArrayView bytes);
// Characters that code page 932 cannot hold are written as its substitution bytes; callers that
// must not lose text check CanEncode first.
QByteArray Encode(QStringView text);
bool CanEncode(QStringView text);

} // namespace Cp932
