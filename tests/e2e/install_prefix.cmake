# cmake -DBUILD=<build dir> -DPREFIX=<prefix> -P install_prefix.cmake: installs the build afresh
# into PREFIX, for the tests that run the program as installed.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "cmake --install ${BUILD} --prefix ${PREFIX} failed")
endif()
