# The compiler and linker flags of a Debian package build, as dpkg-buildflags
# gives them with every hardening feature on (stack protector, fortified
# functions, read-only relocations bound at start, format checks). CPack
# packs what this build made, so the flags are taken here, at configure
# time, for every target. They are left out of the sanitizer and fuzzing
# builds (fortified functions need an optimised build and get in the
# sanitizers' way) and where dpkg-buildflags is missing.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
set(orv_deb_flags_default OFF)
if(DPKG_BUILDFLAGS AND NOT ORV_SANITIZE AND NOT ORV_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    set(orv_deb_flags_default ON)
endif()
option(ORV_DEB_BUILDFLAGS "Compile and link with dpkg-buildflags' hardening flags" ${orv_deb_flags_default})

function(orv_dpkg_buildflag variable out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${variable}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${variable} failed")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

if(ORV_DEB_BUILDFLAGS)
    if(NOT DPKG_BUILDFLAGS)
        message(FATAL_ERROR "ORV_DEB_BUILDFLAGS needs dpkg-buildflags (package dpkg-dev)")
    endif()
    orv_dpkg_buildflag(CPPFLAGS orv_cppflags)
    orv_dpkg_buildflag(CFLAGS orv_cflags)
    orv_dpkg_buildflag(CXXFLAGS orv_cxxflags)
    orv_dpkg_buildflag(LDFLAGS orv_ldflags)
    string(APPEND CMAKE_C_FLAGS " ${orv_cppflags} ${orv_cflags}")
    string(APPEND CMAKE_CXX_FLAGS " ${orv_cppflags} ${orv_cxxflags}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " ${orv_ldflags}")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${orv_ldflags}")
    string(APPEND CMAKE_MODULE_LINKER_FLAGS " ${orv_ldflags}")
    message(STATUS "Hardening flags of dpkg-buildflags: ${orv_cppflags} ${orv_cxxflags} ${orv_ldflags}")
endif()
