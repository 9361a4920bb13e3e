# Fails when a source file includes a header that its layer may not see.
#   cmake -DLAYER=<name> -DALLOWED=<regex> [-DSYSTEM=<regex>] [-DSYSTEM_REFUSED=<regex>]
#         [-DWINDOWS=<folders> -DSWITCHBOARD=<name>] [-DSTAMP=<file>] -DSOURCES=<a|b|...>
#         -P CheckLayer.cmake
# Quoted includes ("...") must match ALLOWED. Angle-bracket includes must match SYSTEM when it
# is given and must not match SYSTEM_REFUSED. With WINDOWS (the window folders, as "a|b"), a
# quoted include from a window folder is checked apart: only the source's own folder, and of
# it no other window (a header named Frm... or frm...) than the source's own; the source
# named SWITCHBOARD may include every window.
string(REPLACE "|" ";" SOURCES "${SOURCES}")
set(problems "")
foreach(source IN LISTS SOURCES)
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "${LAYER}: no such source: ${source}")
    endif()
    get_filename_component(own_stem "${source}" NAME_WE)
    get_filename_component(own_folder "${source}" DIRECTORY)
    get_filename_component(own_folder "${own_folder}" NAME)
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
        if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
            set(header "${CMAKE_MATCH_1}")
            if(WINDOWS AND header MATCHES "^(${WINDOWS})/([A-Za-z]+)\\.h$")
                set(folder "${CMAKE_MATCH_1}")
                set(name "${CMAKE_MATCH_2}")
                if(own_stem STREQUAL SWITCHBOARD)
                    continue()
                endif()
                if(NOT folder STREQUAL own_folder
                   OR (name MATCHES "^[Ff]rm[A-Z]" AND NOT name STREQUAL own_stem))
                    string(APPEND problems "\n  ${source}: \"${header}\"")
                endif()
            elseif(NOT header MATCHES "${ALLOWED}")
                string(APPEND problems "\n  ${source}: \"${header}\"")
            endif()
        elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
            set(header "${CMAKE_MATCH_1}")
            if((SYSTEM AND NOT header MATCHES "${SYSTEM}")
               OR (SYSTEM_REFUSED AND header MATCHES "${SYSTEM_REFUSED}"))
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
