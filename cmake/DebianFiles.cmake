# Run by CPack on the staging folder before it makes the Debian package: adds the copyright
# file and the changelog, and compresses the manual page, as Debian policy wants. Plain
# `cmake --install` keeps the uncompressed page and adds none of these. The polkit action is
# made again for the package's prefix: CPack installs under its staging folder, whose path the
# installed action would otherwise name.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_DEBIAN_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})

# copyright: the machine-readable header, then the licence's terms (from "Permission" on)
# indented, with "." for its empty lines.
set(VELOCITOR_MAINTAINER "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
configure_file(${CPACK_VELOCITOR_DEBIAN_DIR}/copyright.in ${doc}/copyright @ONLY)
file(READ ${CPACK_VELOCITOR_LICENSE} licence)
string(FIND "${licence}" "Permission" start)
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " licence "${licence}")
file(APPEND ${doc}/copyright " ${licence}\n")

find_program(gzip gzip REQUIRED)
function(compress file)
    # -n: no name or time stamp inside, so the package is reproducible.
    execute_process(COMMAND ${gzip} -9nf ${file} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip ${file} failed")
    endif()
endfunction()

configure_file(${CPACK_VELOCITOR_DEBIAN_DIR}/changelog.in ${doc}/changelog @ONLY)
compress(${doc}/changelog)
compress(${root}/${CPACK_VELOCITOR_MANDIR}/man1/velocitor.1)

set(VELOCITOR_HOSTS_HELPER_PATH
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_VELOCITOR_PROGRAMDIR}/${CPACK_VELOCITOR_HOSTS_HELPER_NAME})
configure_file(${CPACK_VELOCITOR_POLICY_IN}
               ${root}/share/polkit-1/actions/${CPACK_VELOCITOR_POLICY} @ONLY)

# CPack's strip keeps the .comment and .note sections, which only make the package bigger.
find_program(strip strip REQUIRED)
foreach(program Velocitor ${CPACK_VELOCITOR_HOSTS_HELPER_NAME})
    execute_process(COMMAND ${strip} --remove-section=.comment --remove-section=.note
                            ${root}/${CPACK_VELOCITOR_PROGRAMDIR}/${program}
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "strip ${program} failed")
    endif()
endforeach()
