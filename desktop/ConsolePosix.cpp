/*
 * Writes the text as UTF-8 through the C stream, adding no line end.
 */
#include "desktop/Console.h"

#include <QByteArray>

void WriteText(std::FILE* stream, QStringView text) {
    std::fputs(text.toUtf8().constData(), stream);
}
