# Run by CPack on the staging folder of libnss-velocitor before it makes the package, as
# cmake/DebianFiles.cmake is for the program's: the copyright file, the changelog, the lintian
# override of the module, the index's service naming its program under the package's prefix,
# the dependencies that dpkg-shlibdeps finds, and the module and the program stripped of their
# notes.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_DEBIAN_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})

include(${CMAKE_CURRENT_LIST_DIR}/DebianPackageSteps.cmake)
velocitor_debian_copyright(${doc})

configure_file(${CPACK_VELOCITOR_NSS_DEBIAN_DIR}/changelog.in ${doc}/changelog @ONLY)
velocitor_debian_compress(${doc}/changelog)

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
velocitor_debian_shlibdeps(shlibs .${CPACK_PACKAGING_INSTALL_PREFIX}/${module}
                           .${CPACK_PACKAGING_INSTALL_PREFIX}/${program})
# The maintainer scripts enable the index's units through deb-systemd-helper, as the
# program's package does.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${shlibs}, init-system-helpers (>= 1.18~)")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

velocitor_debian_strip(${root} ${module} ${program})
