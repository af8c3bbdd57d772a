# Copies SRC to DST only when DST does not exist yet, so that a rebuild never overwrites a book
# or settings file that the user has changed.
if(NOT EXISTS "${DST}")
    configure_file("${SRC}" "${DST}" COPYONLY)
endif()
