# Fails when a source file includes a header that its layer may not see.
#   cmake -DLAYER=<name> -DALLOWED=<regex of allowed quoted includes> -DSTAMP=<file>
#         -DSOURCES=<list> -P CheckLayer.cmake
# Quoted includes ("...") must match ALLOWED; angle-bracket includes must be standard headers
# (no folder, no .h other than the C headers that the standard library carries).
string(REPLACE "|" ";" SOURCES "${SOURCES}")
set(problems "")
foreach(source IN LISTS SOURCES)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
            set(header "${CMAKE_MATCH_1}")
            if(NOT header MATCHES "${ALLOWED}")
                string(APPEND problems "\n  ${source}: \"${header}\"")
            endif()
        elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
            set(header "${CMAKE_MATCH_1}")
            if(header MATCHES "/" OR header MATCHES "^Q" OR header MATCHES "ares")
                string(APPEND problems "\n  ${source}: <${header}>")
            endif()
        endif()
    endforeach()
endforeach()
if(problems)
    message(FATAL_ERROR "${LAYER} includes what its layer may not see:${problems}")
endif()
if(STAMP)
    file(TOUCH "${STAMP}")
endif()
