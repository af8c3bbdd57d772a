#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// The number forms of the files and captions.
namespace NumberText {

// The lenient reading of a number line: blanks, tabs and LFs anywhere are ignored; a sign,
// digits with one decimal point and an exponent (E or D), or &H / &O digits; the first other
// character ends the number; no number at all reads as 0.
double LenientValue(QStringView text);

// LenientValue rounded half to even; nothing when it does not fit 16 bits.
std::optional<int16_t> ReadInt16(QStringView text);

// A settings slot's text as a number: surrounding blanks allowed, nothing else around it.
std::optional<double> ReadWholeNumber(QStringView text);

// " 100 " and "-5 ": the sign's place holds a space for values >= 0, then one trailing space.
QString FileForm(int value);
// The same for a single-precision value; whole values have no decimal point.
QString FileForm(float value);

// " 5" and "-5": the sign's place holds a space for values >= 0.
QString SignedForm(int value);

} // namespace NumberText
