# The build enforces the layers: core sees only the standard library, its own headers and the
# platform interfaces; the interfaces see only the standard library and each other.
set(VELOCITOR_INTERFACE_HEADERS
    BlockedWait.h DdeClient.h FileDialog.h FileSystem.h FtpClient.h MessageBox.h NotifyIcon.h
    NotifyIconData.h PathMapper.h HostsWriter.h Resolver.h Shell.h SignatureVerifier.h
    SystemHostsEditor.h)
list(TRANSFORM VELOCITOR_INTERFACE_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/src/platform/
     OUTPUT_VARIABLE VELOCITOR_INTERFACE_PATHS)
string(REPLACE ";" "|" _interfaces "${VELOCITOR_INTERFACE_HEADERS}")
string(REPLACE "." "\\." _interfaces "${_interfaces}")
set(VELOCITOR_INTERFACES_ALLOWED "^platform/(${_interfaces})$")
set(VELOCITOR_CORE_ALLOWED "^(core/[A-Za-z]+\\.h|Version\\.h|helper/HostsBlock\\.h|platform/(${_interfaces}))$")

# Adds a step to target's build that fails when one of sources includes a header outside
# allowed (a regular expression over the quoted include names).
function(velocitor_check_layer target layer allowed)
    set(sources ${ARGN})
    list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
    list(JOIN sources "|" joined)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_${layer}_layer.stamp)
    add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} "-DLAYER=${layer}" "-DALLOWED=${allowed}" "-DSTAMP=${stamp}"
                "-DSOURCES=${joined}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayer.cmake
        DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/cmake/CheckLayer.cmake
        COMMENT "Checking the includes of ${layer}"
        VERBATIM)
    add_custom_target(${target}_${layer}_layer_check DEPENDS ${stamp})
    add_dependencies(${target} ${target}_${layer}_layer_check)
endfunction()
