# The install layout, under any prefix:
#   lib/velocitor/velocitor                              the commands, without Qt; starts the
#   lib/velocitor/Velocitor, lib/velocitor/license.txt   window's executable, in the program's
#   lib/velocitor/velocitor-*.so                         own folder with the plugins loaded on
#                                                        first use
#   lib/velocitor/velocitor-hosts-helper                 run as root through pkexec only
#   bin/velocitor                                        relative link to lib/velocitor/velocitor
#   share/applications, share/icons/hicolor, share/metainfo, share/man/man1
#   share/polkit-1/actions                               the helper's polkit action
#   lib/systemd/user, lib/systemd/system                 the daily verify's units
# Each program finds its folder through its resolved executable, so the licence, the helper and
# both executables must stay together, in the build tree as well as after installing.
include(GNUInstallDirs)

set(VELOCITOR_APP_ID org.velocitor.Velocitor)
set(VELOCITOR_INSTALL_PROGRAMDIR lib/velocitor CACHE STRING
    "The program's own folder (executable and license.txt), relative to the prefix")
# A plain `cmake --build` builds everything installed; scripts/package builds only what the
# package needs, so installing must not rebuild the whole tree (tests and benchmarks).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(VELOCITOR_LICENSE_FILE ${PROJECT_SOURCE_DIR}/assets/license.txt)
set(VELOCITOR_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VELOCITOR_STAGE_DIR ${PROJECT_BINARY_DIR}/install-files)

# license.txt beside the executable in the build tree, so that the program run from there
# (scripts/run, the end-to-end tests) finds it in its folder.
add_custom_target(velocitor_license ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELOCITOR_LICENSE_FILE}
            $<TARGET_FILE_DIR:Velocitor>/license.txt
    COMMENT "Copying license.txt beside the Velocitor executable"
    VERBATIM)
add_dependencies(Velocitor velocitor_license)

# bin/velocitor -> ../lib/velocitor/velocitor, relative so that the prefix (or a package's
# staging folder) can move.
file(RELATIVE_PATH VELOCITOR_LINK_TARGET
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${VELOCITOR_INSTALL_PROGRAMDIR}/velocitor)
file(MAKE_DIRECTORY ${VELOCITOR_STAGE_DIR})
file(CREATE_LINK ${VELOCITOR_LINK_TARGET} ${VELOCITOR_STAGE_DIR}/velocitor SYMBOLIC)

configure_file(${VELOCITOR_PACKAGING_DIR}/${VELOCITOR_APP_ID}.metainfo.xml.in
               ${VELOCITOR_STAGE_DIR}/${VELOCITOR_APP_ID}.metainfo.xml @ONLY)
configure_file(${VELOCITOR_PACKAGING_DIR}/velocitor.1.in ${VELOCITOR_STAGE_DIR}/velocitor.1 @ONLY)

# Bitmap icons for menus that do not draw SVG, when Debian's renderer is there.
find_program(VELOCITOR_RSVG_CONVERT rsvg-convert)
set(VELOCITOR_ICON_SIZES 48 128)
set(VELOCITOR_PNG_ICONS)
if(VELOCITOR_RSVG_CONVERT)
    foreach(size IN LISTS VELOCITOR_ICON_SIZES)
        set(png ${VELOCITOR_STAGE_DIR}/icons/${size}x${size}/${VELOCITOR_APP_ID}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${VELOCITOR_STAGE_DIR}/icons/${size}x${size}
            COMMAND ${VELOCITOR_RSVG_CONVERT} --width ${size} --height ${size} --keep-aspect-ratio
                    --output ${png} ${PROJECT_SOURCE_DIR}/assets/velocitor.svg
            DEPENDS ${PROJECT_SOURCE_DIR}/assets/velocitor.svg
            COMMENT "Rendering the ${size} px icon"
            VERBATIM)
        list(APPEND VELOCITOR_PNG_ICONS ${png})
        install(FILES ${png}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
else()
    message(STATUS "rsvg-convert not found: installing the SVG icon only")
endif()
add_custom_target(velocitor_install_files ALL DEPENDS ${VELOCITOR_PNG_ICONS})

install(TARGETS velocitor_cli Velocitor RUNTIME DESTINATION ${VELOCITOR_INSTALL_PROGRAMDIR})
# The hosts helper beside the program, with the ordinary mode of a program: polkit and pkexec
# give it root, never a setuid bit.
install(TARGETS velocitor_hosts_helper RUNTIME DESTINATION ${VELOCITOR_INSTALL_PROGRAMDIR})
# The plugins that the program loads on first use, from its own folder.
install(TARGETS velocitor_curl_ftp_plugin velocitor_gio_shell_plugin
        LIBRARY DESTINATION ${VELOCITOR_INSTALL_PROGRAMDIR}
                PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${VELOCITOR_LICENSE_FILE} DESTINATION ${VELOCITOR_INSTALL_PROGRAMDIR})
install(FILES ${VELOCITOR_STAGE_DIR}/velocitor DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VELOCITOR_PACKAGING_DIR}/${VELOCITOR_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/velocitor.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${VELOCITOR_APP_ID}.svg)
install(FILES ${VELOCITOR_STAGE_DIR}/${VELOCITOR_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VELOCITOR_STAGE_DIR}/velocitor.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The polkit action of the hosts helper. pkexec finds the action by the helper's absolute path,
# so the file names the helper where it is installed: the prefix is taken when installing
# (cmake --install --prefix), and the package's own (/usr) by cmake/DebianFiles.cmake. The
# build tree has a copy that names the helper built there, for the tests.
set(VELOCITOR_POLICY ${VELOCITOR_APP_ID}.policy)
set(VELOCITOR_POLICY_IN ${VELOCITOR_PACKAGING_DIR}/${VELOCITOR_POLICY}.in)
set(VELOCITOR_HOSTS_HELPER_NAME velocitor-hosts-helper)
set(VELOCITOR_HOSTS_HELPER_PATH ${PROJECT_BINARY_DIR}/src/${VELOCITOR_HOSTS_HELPER_NAME})
configure_file(${VELOCITOR_POLICY_IN} ${PROJECT_BINARY_DIR}/polkit/${VELOCITOR_POLICY} @ONLY)
set(VELOCITOR_BUILD_TREE_POLICY ${PROJECT_BINARY_DIR}/polkit/${VELOCITOR_POLICY})
install(CODE "
    set(VELOCITOR_HOSTS_HELPER_PATH
        \"\${CMAKE_INSTALL_PREFIX}/${VELOCITOR_INSTALL_PROGRAMDIR}/${VELOCITOR_HOSTS_HELPER_NAME}\")
    configure_file(\"${VELOCITOR_POLICY_IN}\" \"${VELOCITOR_STAGE_DIR}/${VELOCITOR_POLICY}\" @ONLY)
")
install(FILES ${VELOCITOR_STAGE_DIR}/${VELOCITOR_POLICY}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)

# The daily verify of the user's own database: a systemd user service and timer, installed
# and not enabled (systemctl --user enable --now velocitor-verify.timer). The service names the
# program where it is installed, like the polkit action; the build tree has a copy that names
# the program built there, for the tests.
set(VELOCITOR_VERIFY_SERVICE velocitor-verify.service)
set(VELOCITOR_VERIFY_TIMER ${VELOCITOR_PACKAGING_DIR}/velocitor-verify.timer)
set(VELOCITOR_VERIFY_SERVICE_IN ${VELOCITOR_PACKAGING_DIR}/${VELOCITOR_VERIFY_SERVICE}.in)
set(VELOCITOR_SYSTEMD_USER_DIR lib/systemd/user)
set(VELOCITOR_BIN_PATH ${PROJECT_BINARY_DIR}/src/velocitor)
configure_file(${VELOCITOR_VERIFY_SERVICE_IN}
               ${PROJECT_BINARY_DIR}/systemd/${VELOCITOR_VERIFY_SERVICE} @ONLY)
configure_file(${VELOCITOR_VERIFY_TIMER} ${PROJECT_BINARY_DIR}/systemd/ COPYONLY)
install(CODE "
    set(VELOCITOR_BIN_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velocitor\")
    configure_file(\"${VELOCITOR_VERIFY_SERVICE_IN}\"
                   \"${VELOCITOR_STAGE_DIR}/${VELOCITOR_VERIFY_SERVICE}\" @ONLY)
")
install(FILES ${VELOCITOR_STAGE_DIR}/${VELOCITOR_VERIFY_SERVICE} ${VELOCITOR_VERIFY_TIMER}
        DESTINATION ${VELOCITOR_SYSTEMD_USER_DIR})

# The daily verify of the system's /etc/hosts: a systemd system service and timer of the same
# names, run as root. The package enables the timer (packaging/debian's maintainer scripts);
# an install from the build leaves that to the administrator. The build tree's copies name the
# program built there, for the tests.
set(VELOCITOR_VERIFY_SYSTEM_SERVICE_IN ${VELOCITOR_PACKAGING_DIR}/velocitor-verify-system.service.in)
set(VELOCITOR_VERIFY_SYSTEM_TIMER ${VELOCITOR_PACKAGING_DIR}/velocitor-verify-system.timer)
set(VELOCITOR_SYSTEMD_SYSTEM_DIR lib/systemd/system)
configure_file(${VELOCITOR_VERIFY_SYSTEM_SERVICE_IN}
               ${PROJECT_BINARY_DIR}/systemd-system/${VELOCITOR_VERIFY_SERVICE} @ONLY)
configure_file(${VELOCITOR_VERIFY_SYSTEM_TIMER}
               ${PROJECT_BINARY_DIR}/systemd-system/velocitor-verify.timer COPYONLY)
install(CODE "
    set(VELOCITOR_BIN_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/velocitor\")
    configure_file(\"${VELOCITOR_VERIFY_SYSTEM_SERVICE_IN}\"
                   \"${VELOCITOR_STAGE_DIR}/system/${VELOCITOR_VERIFY_SERVICE}\" @ONLY)
")
install(FILES ${VELOCITOR_STAGE_DIR}/system/${VELOCITOR_VERIFY_SERVICE}
        DESTINATION ${VELOCITOR_SYSTEMD_SYSTEM_DIR})
install(FILES ${VELOCITOR_VERIFY_SYSTEM_TIMER} DESTINATION ${VELOCITOR_SYSTEMD_SYSTEM_DIR}
        RENAME velocitor-verify.timer)

# The NSS module and what keeps its index up to date: the package libnss-velocitor (the
# component nss), and installed by cmake --install too. The module goes into the multiarch
# library folder, where glibc's dlopen finds it (under /usr/local after ldconfig); the index's
# rebuild program beside the helper; its systemd path unit and service, installed and not
# enabled (the package enables them). The build tree has a copy of the service that names the
# program built there, for the tests.
if(CMAKE_LIBRARY_ARCHITECTURE)
    set(VELOCITOR_NSS_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
else()
    set(VELOCITOR_NSS_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()
install(TARGETS velocitor_nss
        LIBRARY DESTINATION ${VELOCITOR_NSS_LIBDIR} NAMELINK_SKIP COMPONENT nss
                PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(TARGETS velocitor_hosts_index
        RUNTIME DESTINATION ${VELOCITOR_INSTALL_PROGRAMDIR} COMPONENT nss)
set(VELOCITOR_HOSTS_INDEX_NAME velocitor-hosts-index)
set(VELOCITOR_HOSTS_INDEX_SERVICE velocitor-hosts-index.service)
set(VELOCITOR_HOSTS_INDEX_SERVICE_IN ${VELOCITOR_PACKAGING_DIR}/${VELOCITOR_HOSTS_INDEX_SERVICE}.in)
set(VELOCITOR_HOSTS_INDEX_PATH_UNIT ${VELOCITOR_PACKAGING_DIR}/velocitor-hosts-index.path)
set(VELOCITOR_HOSTS_INDEX_PATH ${PROJECT_BINARY_DIR}/src/${VELOCITOR_HOSTS_INDEX_NAME})
configure_file(${VELOCITOR_HOSTS_INDEX_SERVICE_IN}
               ${PROJECT_BINARY_DIR}/systemd-system/${VELOCITOR_HOSTS_INDEX_SERVICE} @ONLY)
configure_file(${VELOCITOR_HOSTS_INDEX_PATH_UNIT} ${PROJECT_BINARY_DIR}/systemd-system/ COPYONLY)
install(CODE "
    set(VELOCITOR_HOSTS_INDEX_PATH
        \"\${CMAKE_INSTALL_PREFIX}/${VELOCITOR_INSTALL_PROGRAMDIR}/${VELOCITOR_HOSTS_INDEX_NAME}\")
    configure_file(\"${VELOCITOR_HOSTS_INDEX_SERVICE_IN}\"
                   \"${VELOCITOR_STAGE_DIR}/${VELOCITOR_HOSTS_INDEX_SERVICE}\" @ONLY)
" COMPONENT nss)
install(FILES ${VELOCITOR_STAGE_DIR}/${VELOCITOR_HOSTS_INDEX_SERVICE} ${VELOCITOR_HOSTS_INDEX_PATH_UNIT}
        DESTINATION ${VELOCITOR_SYSTEMD_SYSTEM_DIR} COMPONENT nss)
