# The build enforces the layers: before a target compiles, every one of its sources under src/
# has its includes checked against its layer's rules (cmake/CheckLayer.cmake). Lowest first:
#   text        the standard library only
#   nss         the C library's headers and its own folder: the NSS module links libc alone
#   hostsblock  the standard library, the system's C headers, text, its own folder and the
#               index format of nss
#   interfaces  the standard library, each other, text and the edit of hostsblock
#   core        the standard library, core, text, the interfaces and hostsblock's rules (not
#               its edit of the file itself, which is the system's)
#   helper      the standard library, the system's C headers and hostsblock; nothing else of
#               the project
#   adapters    platform/ and plugins/: anything but core and the windows
#   plain       the adapters without Qt (files, settings, paths, c-ares, curl, GIO, libsodium,
#               the system's hosts file, the plugins' loaders): as adapters, but no Qt header
#               and no Qt adapter
#   startup     src/startup, what both programs do first: core, text, the interfaces and the
#               plain adapters; no Qt, no window
#   commands    src/cli, the `velocitor` program: as startup, and the command line's reading
#   ui          the interfaces and its own headers; no core
#   windows     every window folder and src/app but main.cpp: core, text, ui, the interfaces
#               and their own folder; no adapter, no other window (FrmMain, the switchboard,
#               excepted) and none of the libraries or Qt classes that adapters wrap
# The window's main.cpp, the one place that builds the Qt adapters, is not checked.

# The interfaces: pure C++ headers that need no implementation.
set(VELOCITOR_INTERFACE_HEADERS
    BlockedWait.h DdeClient.h FileDialog.h FileSystem.h FtpClient.h MessageBox.h NotifyIcon.h
    NotifyIconData.h PathMapper.h Resolver.h Settings.h Shell.h
    SignatureVerifier.h SystemHostsEditor.h)
list(TRANSFORM VELOCITOR_INTERFACE_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/src/platform/
     OUTPUT_VARIABLE VELOCITOR_INTERFACE_PATHS)
string(REPLACE ";" "|" _interfaces "${VELOCITOR_INTERFACE_HEADERS}")
string(REPLACE "." "\\." _interfaces "${_interfaces}")

# Quoted includes, by folder.
set(_interface "platform/(${_interfaces})")
set(_adapter "platform/[A-Za-z]+\\.h")
# Any adapter but the Qt ones (QtMessageBox.h, ...).
set(_plain_adapter "platform/([A-PR-Za-z][A-Za-z]*|Q[A-Za-su-z][A-Za-z]*)\\.h")
set(_startup "startup/[A-Za-z]+\\.h")
set(_text "text/[A-Za-z]+\\.h")
set(_core "core/[A-Za-z]+\\.h")
set(_ui "ui/[A-Za-z]+\\.h")
set(_hostsblock "hostsblock/[A-Za-z]+\\.h")
set(_blockrules "hostsblock/(HostEdit|HostsBlock)\\.h")
set(_windows "app|help|import|tray|update|verify")
# Angle-bracket includes: the C++ standard library (no folder, no extension); for the helper
# also the C library's and the system's headers (fcntl.h, sys/stat.h).
set(_std "^[a-z_0-9]+$")
set(_posix "^([a-z_0-9]+(\\.h)?|(sys|arpa|netinet)/[a-z_0-9]+\\.h)$")
# The C library's headers alone, for the NSS module (C, no C++ header).
set(_libc "^([a-z_0-9]+\\.h|(sys|arpa|netinet)/[a-z_0-9]+\\.h)$")
set(_qt "^Q")
# What a window never calls directly: the libraries behind the adapters and the Qt classes
# that the message box, file dialog and notification icon adapters wrap.
set(_wrapped "^(ares|curl/|gio/|glib|sodium|QMessageBox|QFileDialog|QSystemTrayIcon)")

# Sets VELOCITOR_LAYER_<name> to the arguments of CheckLayer.cmake for that layer, used by
# the build and by the tests in tests/layers alike.
function(velocitor_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "ALLOWED;SYSTEM;SYSTEM_REFUSED;WINDOWS;SWITCHBOARD" "")
    set(VELOCITOR_LAYER_${name}
        "-DLAYER=${name}" "-DALLOWED=${arg_ALLOWED}" "-DSYSTEM=${arg_SYSTEM}"
        "-DSYSTEM_REFUSED=${arg_SYSTEM_REFUSED}" "-DWINDOWS=${arg_WINDOWS}"
        "-DSWITCHBOARD=${arg_SWITCHBOARD}"
        PARENT_SCOPE)
endfunction()

velocitor_layer(text ALLOWED "^${_text}$" SYSTEM "${_std}")
velocitor_layer(nss ALLOWED "^nss/[A-Za-z]+\\.h$" SYSTEM "${_libc}")
velocitor_layer(hostsblock ALLOWED "^(${_hostsblock}|${_text}|nss/HostsIndexFormat\\.h)$"
                SYSTEM "${_posix}")
velocitor_layer(interfaces ALLOWED "^(${_interface}|${_text}|hostsblock/HostEdit\\.h)$"
                SYSTEM "${_std}")
velocitor_layer(core ALLOWED "^(${_core}|${_text}|Version\\.h|${_blockrules}|${_interface})$"
                SYSTEM "${_std}")
velocitor_layer(helper ALLOWED "^(helper/[A-Za-z]+\\.h|${_hostsblock})$" SYSTEM "${_posix}")
velocitor_layer(adapters ALLOWED "^(${_adapter}|${_text}|${_hostsblock})$")
velocitor_layer(plain ALLOWED "^(${_plain_adapter}|${_text}|${_hostsblock})$"
                SYSTEM_REFUSED "${_qt}")
velocitor_layer(startup
                ALLOWED "^(${_startup}|${_core}|${_text}|Version\\.h|${_blockrules}|${_plain_adapter})$"
                SYSTEM "${_posix}")
velocitor_layer(commands
                ALLOWED "^(${_startup}|${_core}|${_text}|Version\\.h|${_blockrules}|${_plain_adapter}|app/CommandLine\\.h)$"
                SYSTEM "${_posix}")
velocitor_layer(ui ALLOWED "^(${_ui}|${_interface})$")
velocitor_layer(windows ALLOWED "^(${_core}|${_text}|${_ui}|Version\\.h|${_interface})$"
                SYSTEM_REFUSED "${_wrapped}" WINDOWS "${_windows}" SWITCHBOARD FrmMain)

# Adds a step to target's build that fails when one of its sources under src/ includes what
# layer may not see.
function(velocitor_check_layer target layer)
    if(NOT DEFINED VELOCITOR_LAYER_${layer})
        message(FATAL_ERROR "velocitor_check_layer: no layer ${layer}")
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    set(checked "")
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(c|cpp|h)$")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${folder}/${source}")
        endif()
        string(FIND "${source}" "${PROJECT_SOURCE_DIR}/src/" at)
        if(at EQUAL 0)
            list(APPEND checked "${source}")
        endif()
    endforeach()
    if(NOT checked)
        message(FATAL_ERROR "velocitor_check_layer: ${target} has no source to check")
    endif()
    list(JOIN checked "|" joined)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_layer.stamp)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} ${VELOCITOR_LAYER_${layer}} "-DSTAMP=${stamp}"
                "-DSOURCES=${joined}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayer.cmake
        DEPENDS ${checked} ${PROJECT_SOURCE_DIR}/cmake/CheckLayer.cmake
                ${PROJECT_SOURCE_DIR}/cmake/Layers.cmake
        COMMENT "Checking the includes of ${target} (${layer})"
        VERBATIM)
    add_custom_target(${target}_layer_check DEPENDS ${stamp})
    add_dependencies(${target} ${target}_layer_check)
endfunction()
