#pragma once

#include <QByteArray>

// The files MeCab is given: an empty settings file, so that neither the environment nor a user's
// own settings can point it elsewhere, and the dictionary's folder. One file per system
// (MecabFilesLinux.cpp: the system's dictionary; MecabFilesWin32.cpp: the one beside the program),
// each path in the encoding MeCab opens it with.
struct MecabFiles {
    QByteArray settings;
    QByteArray dictionary;
};
MecabFiles MecabFilesInUse();
