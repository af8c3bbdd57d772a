#pragma once

#include <string>
#include <vector>

namespace win32 {

// Exact title first, then the first title that begins with the text; -1 when none matches (or
// the text is empty).
inline int MatchTitle(const std::vector<std::wstring>& titles, const std::wstring& title) {
    if (title.empty()) {
        return -1;
    }
    for (size_t i = 0; i < titles.size(); ++i) {
        if (titles[i] == title) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < titles.size(); ++i) {
        if (titles[i].compare(0, title.size(), title) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace win32
