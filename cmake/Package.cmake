# The Debian package (scripts/package): CPack's DEB generator over the install rules of
# Install.cmake, with the dependencies that dpkg-shlibdeps finds for the linked libraries.
set(VELOCITOR_MAINTAINER "the Velocitor developers <velocitor@example.org>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velocitor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Velocitor developers")
set(CPACK_PACKAGE_CONTACT ${VELOCITOR_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps host names and their addresses in the hosts file")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME velocitor)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELOCITOR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The program runs the hosts helper through pkexec; dpkg-shlibdeps adds the libraries' packages
# (in cmake/DebianFiles.cmake, which keeps CPack from adding ldconfig calls).
set(CPACK_DEBIAN_PACKAGE_DEPENDS pkexec)
# The maintainer scripts enable the daily verify's system timer through deb-systemd-helper,
# as debhelper's dh_installsystemd does (with the dependency it adds for it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, init-system-helpers (>= 1.18~)")
foreach(script postinst prerm postrm)
    configure_file(${VELOCITOR_PACKAGING_DIR}/debian/velocitor.${script}
                   ${PROJECT_BINARY_DIR}/debian-control/${script} COPYONLY)
    list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian-control/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack indents it and marks its empty lines as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION_FILE ${VELOCITOR_PACKAGING_DIR}/debian/description)

# Debian's own files, added to the staging folder before the package is made: the copyright
# file, the changelog, and the manual page compressed as policy wants; and the polkit action
# naming the helper under the package's prefix.
set(CPACK_VELOCITOR_DEBIAN_DIR ${VELOCITOR_PACKAGING_DIR}/debian)
set(CPACK_VELOCITOR_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_VELOCITOR_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_VELOCITOR_PROGRAMDIR ${VELOCITOR_INSTALL_PROGRAMDIR})
set(CPACK_VELOCITOR_POLICY ${VELOCITOR_POLICY})
set(CPACK_VELOCITOR_POLICY_IN ${VELOCITOR_POLICY_IN})
set(CPACK_VELOCITOR_HOSTS_HELPER_NAME ${VELOCITOR_HOSTS_HELPER_NAME})
set(CPACK_VELOCITOR_VERIFY_SERVICE ${VELOCITOR_VERIFY_SERVICE})
set(CPACK_VELOCITOR_VERIFY_SERVICE_IN ${VELOCITOR_VERIFY_SERVICE_IN})
set(CPACK_VELOCITOR_SYSTEMD_USER_DIR ${VELOCITOR_SYSTEMD_USER_DIR})
set(CPACK_VELOCITOR_VERIFY_SYSTEM_SERVICE_IN ${VELOCITOR_VERIFY_SYSTEM_SERVICE_IN})
set(CPACK_VELOCITOR_SYSTEMD_SYSTEM_DIR ${VELOCITOR_SYSTEMD_SYSTEM_DIR})
set(CPACK_VELOCITOR_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianFiles.cmake)

# The NSS module is a package of its own, libnss-velocitor (the install component nss), which
# the program's package recommends: this package holds every other component.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libnss-velocitor)

include(CPack)

# libnss-velocitor's CPack configuration: cpack --config build/default/CPackNssConfig.cmake.
set(VELOCITOR_NSS_DEBIAN_DIR ${VELOCITOR_PACKAGING_DIR}/debian/libnss-velocitor)
set(VELOCITOR_NSS_SHLIBS ${PROJECT_BINARY_DIR}/nss-package/shlibs)
file(WRITE ${VELOCITOR_NSS_SHLIBS}
     "libnss_velocitor 2 libnss-velocitor (>= ${PROJECT_VERSION})\n")
configure_file(${PROJECT_SOURCE_DIR}/cmake/NssPackage.cmake.in
               ${PROJECT_BINARY_DIR}/CPackNssConfig.cmake @ONLY)
