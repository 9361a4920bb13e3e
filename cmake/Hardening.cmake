# Debian's hardening, as `DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags` gives it on
# Debian 12, for everything we build: the programs, the hosts helper (which runs as root) and
# the plugins, in every build and not only in the package's. The package is made by CPack, so
# no debian/rules passes dpkg-buildflags to us; tests/install/package_test.py checks the result.
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(-Wl,-z,relro -Wl,-z,now)
# _FORTIFY_SOURCE needs the optimizer (glibc warns without it, and -Werror makes that fatal);
# the sanitizers check those calls themselves and do not mix with it. -U first: a compiler
# that defines it already would warn of the redefinition.
if(NOT VELOCITOR_SANITIZE)
    add_compile_options($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE>
                        $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
endif()
# Position-independent executables: CMAKE_POSITION_INDEPENDENT_CODE compiles for it, and with
# this check CMake links them with -pie too, whatever the compiler's own default.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
