# Run by CPack on the staging folder before it makes the Debian package: adds the copyright
# file and the changelog, and compresses the manual page, as Debian policy wants. Plain
# `cmake --install` keeps the uncompressed page and adds none of these. The polkit action is
# made again for the package's prefix: CPack installs under its staging folder, whose path the
# installed action would otherwise name.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_DEBIAN_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})

include(${CMAKE_CURRENT_LIST_DIR}/DebianPackageSteps.cmake)
velocitor_debian_copyright(${doc})

configure_file(${CPACK_VELOCITOR_DEBIAN_DIR}/changelog.in ${doc}/changelog @ONLY)
velocitor_debian_compress(${doc}/changelog)
velocitor_debian_compress(${root}/${CPACK_VELOCITOR_MANDIR}/man1/velocitor.1)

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
velocitor_debian_shlibdeps(shlibs ${elf_files})
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${shlibs}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

velocitor_debian_strip(${root}/${CPACK_VELOCITOR_PROGRAMDIR} velocitor Velocitor
                       ${CPACK_VELOCITOR_HOSTS_HELPER_NAME})
