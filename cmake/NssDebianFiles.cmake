# Run by CPack on the staging folder of libnss-velocitor before it makes the package, as
# cmake/DebianFiles.cmake is for the program's: the copyright file, the changelog, the lintian
# override of the module, the index's service naming its program under the package's prefix,
# the dependencies that dpkg-shlibdeps finds, and the module and the program stripped of their
# notes.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_DEBIAN_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})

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
configure_file(${CPACK_VELOCITOR_NSS_DEBIAN_DIR}/changelog.in ${doc}/changelog @ONLY)
execute_process(COMMAND ${gzip} -9nf ${doc}/changelog RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "gzip ${doc}/changelog failed")
endif()

file(MAKE_DIRECTORY ${root}/share/lintian/overrides)
configure_file(${CPACK_VELOCITOR_NSS_DEBIAN_DIR}/lintian-overrides.in
               ${root}/share/lintian/overrides/${CPACK_DEBIAN_PACKAGE_NAME} @ONLY)

set(VELOCITOR_HOSTS_INDEX_PATH
    ${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_VELOCITOR_PROGRAMDIR}/${CPACK_VELOCITOR_HOSTS_INDEX_NAME})
configure_file(${CPACK_VELOCITOR_HOSTS_INDEX_SERVICE_IN}
               ${root}/${CPACK_VELOCITOR_SYSTEMD_SYSTEM_DIR}/${CPACK_VELOCITOR_HOSTS_INDEX_SERVICE}
               @ONLY)

set(module ${CPACK_VELOCITOR_NSS_LIBDIR}/libnss_velocitor.so.2)
set(program ${CPACK_VELOCITOR_PROGRAMDIR}/${CPACK_VELOCITOR_HOSTS_INDEX_NAME})
find_program(shlibdeps dpkg-shlibdeps REQUIRED)
file(WRITE ${CPACK_TEMPORARY_DIRECTORY}/debian/control "")
execute_process(COMMAND ${shlibdeps} -O .${CPACK_PACKAGING_INSTALL_PREFIX}/${module}
                        .${CPACK_PACKAGING_INSTALL_PREFIX}/${program}
                WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY}
                OUTPUT_VARIABLE shlibs RESULT_VARIABLE failed)
file(REMOVE_RECURSE ${CPACK_TEMPORARY_DIRECTORY}/debian)
if(failed OR NOT shlibs MATCHES "shlibs:Depends=([^\n]+)")
    message(FATAL_ERROR "dpkg-shlibdeps failed on ${module} and ${program}")
endif()
# The maintainer scripts enable the index's units through deb-systemd-helper, as the
# program's package does.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, init-system-helpers (>= 1.18~)")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

find_program(strip strip REQUIRED)
foreach(file ${module} ${program})
    execute_process(COMMAND ${strip} --remove-section=.comment --remove-section=.note
                            ${root}/${file}
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "strip ${file} failed")
    endif()
endforeach()
