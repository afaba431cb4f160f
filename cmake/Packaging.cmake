# Where the installed program lives, and the Debian package made of every
# install rule of the project (cpack -G DEB in the build folder).
#
# The program's folder holds the programs (Tavrolin, the batch checker) and
# the name list Tavrolin.mdb. The package owns the programs and a sample list
# kept apart in ORV_INSTALL_SAMPLEDIR; its postinst copies the sample into the
# program's folder only where no Tavrolin.mdb is. The list there is then no
# file of the package: an upgrade never replaces it and removing or purging
# the package leaves it in place. (As a conffile it would have to live in
# /etc, dpkg would ask about a binary file on upgrades that change the
# sample, and a purge would delete the user's list.)
include(GNUInstallDirs)
set(ORV_INSTALL_PROGRAMDIR lib/orvendal)
set(ORV_INSTALL_SAMPLEDIR ${CMAKE_INSTALL_DATADIR}/orvendal)

# The documents every Debian package carries, made from their sources in
# packaging/ with the project's version (see cmake/Version.cmake).
set(ORV_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/orvendal)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/Tavrolin.1 ${CMAKE_BINARY_DIR}/man/Tavrolin.1 @ONLY)
find_program(GZIP gzip)
if(GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.Debian.gz
        COMMAND ${GZIP} -9n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.Debian.gz
        DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
    add_custom_target(orv_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
    install(FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${ORV_DOCDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${ORV_DOCDIR})
# What lintian reports of the package by design, each with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME orvendal)
# The manual page of the window, also the page of its lower-case name
# `orvendal` (a link to it, as the command is a link to the program).
if(GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/Tavrolin.1.gz
        COMMAND ${GZIP} -9n -c ${CMAKE_BINARY_DIR}/man/Tavrolin.1 > ${CMAKE_BINARY_DIR}/Tavrolin.1.gz
        DEPENDS ${CMAKE_BINARY_DIR}/man/Tavrolin.1 VERBATIM)
    add_custom_target(orv_manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/Tavrolin.1.gz)
    install(FILES ${CMAKE_BINARY_DIR}/Tavrolin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    set(orv_page Tavrolin.1.gz)
    set(orv_link orvendal.1.gz)
else()
    install(FILES ${CMAKE_BINARY_DIR}/man/Tavrolin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    set(orv_page Tavrolin.1)
    set(orv_link orvendal.1)
endif()
# The page of the batch window (compressed for the package by
# PackageStaging.cmake, as the checker's).
configure_file(${PROJECT_SOURCE_DIR}/packaging/orvendal-lotes.1 ${CMAKE_BINARY_DIR}/man/orvendal-lotes.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/man/orvendal-lotes.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")
  execute_process(COMMAND ${CMAKE_COMMAND} -E create_symlink ${orv_page}
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1/${orv_link}\")")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvendal)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1) # the package's own revision, as in packaging/changelog
set(CPACK_PACKAGE_VENDOR "Orvendal")
set(CPACK_PACKAGE_CONTACT "Orvendal <${ORV_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checks scientific names against a taxonomic name list")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvendal checks scientific names against a taxonomic name list kept in a
Microsoft Access database (Jet 4), which it only reads. Type or pick a
name: the window shows its family, whether it is the correct (accepted)
name or a synonym, and the related names. A sample list is installed;
another list is opened from the file manager or the command line
(Tavrolin FILE.mdb) or named in the settings file. orvendal-verificar
checks a whole list of names at once.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries dpkg-shlibdeps finds: Qt's window-system plugins and
# Qt's own Spanish texts (context menus, "Aceptar"), which are loaded, not
# linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
# postrm takes the sample out of the program's folder on purge, when it is
# still the sample this package put there, byte for byte (its SHA-256).
file(SHA256 ${ORV_SAMPLE_LIST} ORV_SAMPLE_SHA256)
foreach(script postinst postrm)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${script}.in ${CMAKE_BINARY_DIR}/packaging/${script}
        @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
        WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/postinst ${CMAKE_BINARY_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# The copy of the sample that `cmake --install` makes beside the program is
# not part of the package (postinst makes it on the user's machine), manual
# pages are compressed whoever installs them, and the programs lose the
# sections that a stripped Debian binary does without (.comment, .note).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageStaging.cmake)
set(CPACK_ORV_PACKAGED_LIST ${ORV_INSTALL_PROGRAMDIR}/Tavrolin.mdb)
set(CPACK_ORV_PROGRAMDIR ${ORV_INSTALL_PROGRAMDIR})
find_program(ORV_STRIP NAMES strip)
set(CPACK_ORV_STRIP ${ORV_STRIP})
include(CPack)
