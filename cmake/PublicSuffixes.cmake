# Writes OUT, the rules of the public suffix list IN as C++ string literals, one a line: the list
# is compiled into the programs, the same on every system.
file(STRINGS "${IN}" lines ENCODING UTF-8 REGEX "^[^/ \t]")
set(table "// Made from ${IN} by cmake/PublicSuffixes.cmake.\n")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t].*" "" rule "${line}")
    string(APPEND table "\"${rule}\",\n")
endforeach()
file(WRITE "${OUT}.new" "${table}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
