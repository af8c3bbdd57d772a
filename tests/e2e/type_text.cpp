// e2e-type TEXT: types TEXT into the focused window the way the dial command types, binding
// every character that no key produces before the first key goes out. xdotool binds such a
// character only for the instant of its own keystroke, and a program busy at that instant
// reads the map after the binding is gone and drops the character.
#include "desktop/Desktop.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: e2e-type TEXT\n", stderr);
        return 2;
    }
    return CreateDesktop()->SendText(QString::fromUtf8(argv[1])) ? 0 : 1;
}
