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
# The verify services name the program under the package's prefix too.
set(VELOCITOR_BIN_PATH ${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_VELOCITOR_BINDIR}/velocitor)
configure_file(${CPACK_VELOCITOR_VERIFY_SERVICE_IN}
               ${root}/${CPACK_VELOCITOR_SYSTEMD_USER_DIR}/${CPACK_VELOCITOR_VERIFY_SERVICE} @ONLY)
configure_file(${CPACK_VELOCITOR_VERIFY_SYSTEM_SERVICE_IN}
               ${root}/${CPACK_VELOCITOR_SYSTEMD_SYSTEM_DIR}/${CPACK_VELOCITOR_VERIFY_SERVICE} @ONLY)

# The package's dependencies, from dpkg-shlibdeps over the program, its helper and its plugins.
# CPack would find them too, but it then also calls ldconfig from postinst and postrm for any
# shared object under lib/, and the plugins are private to the program's folder: no other
# program links them, so ldconfig has nothing to do for them. CPack reads these variables
# after this script.
find_program(shlibdeps dpkg-shlibdeps REQUIRED)
file(GLOB plugins RELATIVE ${CPACK_TEMPORARY_DIRECTORY}
     ${root}/${CPACK_VELOCITOR_PROGRAMDIR}/*.so)
set(elf_files)
foreach(program velocitor Velocitor ${CPACK_VELOCITOR_HOSTS_HELPER_NAME})
    list(APPEND elf_files
         .${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_VELOCITOR_PROGRAMDIR}/${program})
endforeach()
foreach(plugin IN LISTS plugins)
    list(APPEND elf_files ./${plugin})
endforeach()
file(WRITE ${CPACK_TEMPORARY_DIRECTORY}/debian/control "")
execute_process(COMMAND ${shlibdeps} -O ${elf_files}
                WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}
                OUTPUT_VARIABLE shlibs RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${CPACK_TEMPORARY_DIRECTORY}/debian)
if(failed OR NOT shlibs MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${elf_files}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

# CPack's strip keeps the .comment and .note sections, which only make the package bigger.
find_program(strip strip REQUIRED)
foreach(program velocitor Velocitor ${CPACK_VELOCITOR_HOSTS_HELPER_NAME})
    execute_process(COMMAND ${strip} --remove-section=.comment --remove-section=.note
                            ${root}/${CPACK_VELOCITOR_PROGRAMDIR}/${program}
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "strip ${program} failed")
    endif()
endforeach()
