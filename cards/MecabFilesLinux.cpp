/*
 * Both paths are fixed at compile time; /dev/null reads as an empty file.
 */
#include "cards/MecabFiles.h"

MecabFiles MecabFilesInUse() {
    return {QByteArrayLiteral("/dev/null"), QByteArrayLiteral(PELNOVA_MECAB_DICDIR)};
}
