# The program's version comes from project(... VERSION ...) only. Everything
# that shows it is made from that: both programs' --version (ORV_VERSION,
# given by the target orv_version), the Windows version resource, the
# AppStream release, the manual pages and the package's changelog.
#
# ORV_VERSION_RC is the same version as the four numbers of a Windows
# version resource (1.00 is 1,0,0,0).
foreach(part MAJOR MINOR PATCH TWEAK)
    set(n "${PROJECT_VERSION_${part}}")
    if(n STREQUAL "")
        set(n 0)
    endif()
    math(EXPR n "${n}")
    list(APPEND orv_version_numbers ${n})
endforeach()
list(JOIN orv_version_numbers "," ORV_VERSION_RC)

# The date of this version, as the package's changelog and the AppStream
# release give it.
set(ORV_RELEASE_DATE 2026-12-18)
set(ORV_RELEASE_DATE_RFC2822 "Fri, 18 Dec 2026 21:00:00 +0000")

# Where users write about the program: the package's contact and the
# checker's bug-report line.
set(ORV_CONTACT "orvendal@example.org")

add_library(orv_version INTERFACE)
target_compile_definitions(orv_version INTERFACE ORV_VERSION="${PROJECT_VERSION}")
