#pragma once

#include <QByteArrayView>
#include <QStringView>

// Walks the lines of a file's bytes or decoded text. CR LF or a lone CR ends a line; a lone LF
// is part of the value. A final line ending does not start another line, so asking for a line
// past the end of the file fails. (Code page 932 never uses the CR byte inside a character, so
// bytes can be split before they are decoded.)
template <class View> class LineCursor {
public:
    explicit LineCursor(View all) : rest_(all) {}

    bool AtEnd() const { return rest_.isEmpty(); }

    bool Next(View& line) {
        if (rest_.isEmpty()) {
            return false;
        }
        const qsizetype n = rest_.size();
        qsizetype i = rest_.indexOf('\r');
        if (i < 0) {
            i = n;
        }
        line = rest_.first(i);
        qsizetype skip = i;
        if (i < n) {
            ++skip;
            if (skip < n && rest_[skip] == '\n') {
                ++skip;
            }
        }
        rest_ = rest_.sliced(skip);
        return true;
    }

private:
    View rest_;
};

using ByteLines = LineCursor<QByteArrayView>;
using TextLines = LineCursor<QStringView>;
