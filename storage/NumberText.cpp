/*
 * Converts between number text and values. Reading goes through one scanner, which stops at the
 * first character that cannot belong to the number and reports the value, whether a digit was seen
 * and how far it got. The lenient readers strip blanks first and use just the value, so trailing
 * text is harmless and no number gives 0; the strict reader also checks the other two results.
 * Writing puts a minus or a space before the digits of the absolute value.
 */
#include "storage/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

struct Scan {
    double value = 0;
    bool anyDigit = false;
    qsizetype consumed = 0;
};

bool IsIgnoredBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

int DigitValue(QChar c, int base) {
    int v = -1;
    if (c >= u'0' && c <= u'9') {
        v = c.unicode() - u'0';
    } else if (c >= u'a' && c <= u'f') {
        v = c.unicode() - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
        v = c.unicode() - u'A' + 10;
    }
    return v < base ? v : -1;
}

// Starts after the two-character prefix, so "&H" alone has consumed 2 but no digit. The sum is a
// double and does not wrap at 16 bits: "&HFFFF" gives 65535, not -1.
Scan ScanRadix(QStringView t, int base) {
    Scan s;
    s.consumed = 2;
    double v = 0;
    while (s.consumed < t.size()) {
        const int d = DigitValue(t[s.consumed], base);
        if (d < 0) {
            break;
        }
        v = v * base + d;
        s.anyDigit = true;
        ++s.consumed;
    }
    s.value = v;
    return s;
}

// The power of ten of the first significant digit of a decimal such as "-0.05e3" (here 1). A value
// out of a double's range is too large when this is positive and too small otherwise, whatever the
// sign of its exponent: "5000…0e-3" may still be too large.
long DecimalPower(const std::string& number) {
    const size_t e = std::min(number.find('e'), number.size());
    long exponent = 0;
    for (size_t k = e + 1; k < number.size(); ++k) {
        if (number[k] >= '0' && number[k] <= '9') {
            // The cap keeps a very long exponent from overflowing long.
            exponent = std::min(exponent * 10 + (number[k] - '0'), 1000000L);
        }
    }
    if (e + 1 < number.size() && number[e + 1] == '-') {
        exponent = -exponent;
    }
    const size_t point = std::min(number.find('.'), e);
    const size_t first = number.find_first_of("123456789");
    if (first >= e) {
        return 0; // zero is never out of range
    }
    return exponent + (first < point ? long(point - first) - 1 : -long(first - point));
}

// Reads one number at the start of t, which holds no ignored blanks.
Scan ScanNumber(QStringView t) {
    if (t.size() >= 2 && t[0] == u'&') {
        const QChar p = t[1].toUpper();
        if (p == u'H') {
            return ScanRadix(t, 16);
        }
        if (p == u'O') {
            return ScanRadix(t, 8);
        }
        return {};
    }
    Scan s;
    // Collects the spelling std::from_chars accepts: a leading plus is dropped, since it would be
    // refused, and D becomes e.
    std::string number;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-') {
            number += '-';
        }
        ++i;
    }
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            number += char(c.unicode());
            s.anyDigit = true;
        } else if (c == u'.' && !point) {
            number += '.';
            point = true;
        } else {
            break;
        }
    }
    if (!s.anyDigit) {
        return {};
    }
    s.consumed = i;
    if (i < t.size() && QStringView(u"EeDd").contains(t[i])) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < t.size() && (t[j] == u'+' || t[j] == u'-')) {
            exponent += char(t[j].unicode());
            ++j;
        }
        const qsizetype digitsStart = j;
        while (j < t.size() && t[j] >= u'0' && t[j] <= u'9') {
            exponent += char(t[j].unicode());
            ++j;
        }
        // An exponent letter without digits is left unconsumed: "5E" gives 5 with consumed 1,
        // which the strict reader then rejects.
        if (j > digitsStart) {
            number += exponent;
            s.consumed = j;
        }
    }
    double v = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    // from_chars leaves v untouched when the value is out of range, so infinity or zero is chosen
    // here, with the sign put back.
    if (ec == std::errc::result_out_of_range) {
        v = DecimalPower(number) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        if (number[0] == '-') {
            v = -v;
        }
    }
    (void)end;
    s.value = v;
    return s;
}

QString WithSign(bool negative, const QString& digits) {
    return (negative ? u'-' : u' ') + digits;
}

} // namespace

namespace NumberText {

double LenientValue(QStringView text) {
    QString compact;
    compact.reserve(text.size());
    for (QChar c : text) {
        if (!IsIgnoredBlank(c)) {
            compact += c;
        }
    }
    return ScanNumber(compact).value;
}

std::optional<int16_t> ReadInt16(QStringView text) {
    const double rounded = std::nearbyint(LenientValue(text));
    // The range is checked after rounding: 32767.5 becomes 32768 and is refused, while -32768.5
    // becomes -32768 and fits. Infinity fails here too, before the cast.
    if (!(rounded >= std::numeric_limits<int16_t>::min() && rounded <= std::numeric_limits<int16_t>::max())) {
        return std::nullopt;
    }
    return int16_t(rounded);
}

std::optional<double> ReadWholeNumber(QStringView text) {
    // Only the ends are trimmed, so "1 2" stops after one of three characters and is refused,
    // where LenientValue reads 12.
    const QStringView t = text.trimmed();
    const Scan s = ScanNumber(t);
    if (!s.anyDigit || s.consumed != t.size() || !std::isfinite(s.value)) {
        return std::nullopt;
    }
    return s.value;
}

QString FileForm(int value) {
    return SignedForm(value) + u' ';
}

QString FileForm(float value) {
    const double v = value;
    QString digits;
    // Whole values below 1e7 are written out in full; 1e7 itself takes the other branch and
    // becomes "1E+07". Seven digits hide the widening to double, so 0.1f stays "0.1".
    if (v == std::floor(v) && std::fabs(v) < 1e7) {
        digits = QString::number(qint64(std::fabs(v)));
    } else {
        digits = QString::number(std::fabs(v), 'g', 7).toUpper();
    }
    // Negative zero is written without a minus.
    return WithSign(std::signbit(v) && v != 0, digits) + u' ';
}

QString SignedForm(int value) {
    // Widened before negating, because the lowest int has no positive counterpart.
    return WithSign(value < 0, QString::number(value < 0 ? -qint64(value) : qint64(value)));
}

} // namespace NumberText
