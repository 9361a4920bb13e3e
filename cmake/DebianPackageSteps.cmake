# What cmake/DebianFiles.cmake and cmake/NssDebianFiles.cmake do alike to a package's staging
# folder before CPack makes it.

# The copyright file and the changelog name the maintainer.
set(VELOCITOR_MAINTAINER "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")

# copyright: the machine-readable header, then the licence's terms (from "Permission" on)
# indented, with "." for its empty lines.
function(velocitor_debian_copyright doc)
    configure_file(${CPACK_VELOCITOR_DEBIAN_DIR}/copyright.in ${doc}/copyright @ONLY)
    file(READ ${CPACK_VELOCITOR_LICENSE} licence)
    string(FIND "${licence}" "Permission" start)
    string(SUBSTRING "${licence}" ${start} -1 licence)
    string(STRIP "${licence}" licence)
    string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
    string(REGEX REPLACE "\n" "\n " licence "${licence}")
    file(APPEND ${doc}/copyright " ${licence}\n")
endfunction()

find_program(gzip gzip REQUIRED)
function(velocitor_debian_compress file)
    # -n: no name or time stamp inside, so the package is reproducible.
    execute_process(COMMAND ${gzip} -9nf ${file} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${file} failed")
    endif()
endfunction()

# The dependencies that dpkg-shlibdeps finds for the ELF files (paths from the staging folder,
# "./..."), into out.
function(velocitor_debian_shlibdeps out)
    find_program(shlibdeps dpkg-shlibdeps REQUIRED)
    file(WRITE ${CPACK_TEMPORARY_DIRECTORY}/debian/control "")
    execute_process(COMMAND ${shlibdeps} -O ${ARGN}
                    WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}
                    OUTPUT_VARIABLE shlibs RESULT_VARIABLE failed)
    file(REMOVE_RECURSE ${CPACK_TEMPORARY_DIRECTORY}/debian)
    if(failed OR NOT shlibs MATCHES "shlibs:Depends=([^\n]+)")
        message(FATAL_ERROR "dpkg-shlibdeps failed on ${ARGN}")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# CPack's strip keeps the .comment and .note sections, which only make the package bigger.
# The files: paths under root.
function(velocitor_debian_strip root)
    find_program(strip strip REQUIRED)
    foreach(file IN LISTS ARGN)
        execute_process(COMMAND ${strip} --remove-section=.comment --remove-section=.note
                                ${root}/${file}
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "strip ${file} failed")
        endif()
    endforeach()
endfunction()
