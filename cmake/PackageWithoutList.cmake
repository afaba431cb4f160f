# Run by CPack after the install into its staging folder: takes out the copy
# of the sample list beside the program, which is the user's file once
# installed, not the package's.
file(GLOB_RECURSE listas "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/${CPACK_ORV_PACKAGED_LIST}")
foreach(lista IN LISTS listas)
    message(STATUS "Leaving out of the package: ${lista}")
    file(REMOVE "${lista}")
endforeach()
