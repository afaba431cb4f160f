# Run by CPack after the install into its staging folder, before the package
# is made:
# - takes out the copy of the sample list beside the program, which is the
#   user's file once installed, not the package's (postinst makes it);
# - compresses every manual page that an install rule put there as it is,
#   as Debian packages carry them (gzip -9n), so that any program's install
#   rule is enough;
# - strips the programs of the sections Debian's binaries go without.
file(GLOB_RECURSE listas "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${CPACK_ORV_PACKAGED_LIST}")
foreach(lista IN LISTS listas)
    message(STATUS "Leaving out of the package: ${lista}")
    file(REMOVE "${lista}")
endforeach()

file(GLOB_RECURSE paginas "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/*")
foreach(pagina IN LISTS paginas)
    if(NOT pagina MATCHES "\\.gz$" AND NOT IS_SYMLINK "${pagina}")
        execute_process(COMMAND gzip -9nf "${pagina}" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "cannot compress ${pagina}")
        endif()
    endif()
endforeach()

# The programs as dh_strip leaves them: without the compiler's .comment and
# the .note section, which CPack's strip keeps.
if(CPACK_ORV_STRIP)
    file(GLOB programas "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${CPACK_ORV_PROGRAMDIR}/*")
    foreach(programa IN LISTS programas)
        if(IS_SYMLINK "${programa}" OR IS_DIRECTORY "${programa}")
            continue()
        endif()
        file(READ "${programa}" cabecera LIMIT 4 HEX)
        if(cabecera STREQUAL "7f454c46")
            execute_process(COMMAND ${CPACK_ORV_STRIP} --remove-section=.comment --remove-section=.note
                                    --strip-unneeded "${programa}" RESULT_VARIABLE rc)
            if(NOT rc EQUAL 0)
                message(FATAL_ERROR "cannot strip ${programa}")
            endif()
        endif()
    endforeach()
endif()
