# Read by cpack for each package it makes: which install components go into it.
set(build "${CPACK_ZELMORA_BUILD_DIR}")
if(CPACK_GENERATOR STREQUAL "TGZ")
    # One folder holding the programs and their catalogues.
    set(CPACK_INSTALL_CMAKE_PROJECTS "${build};Zelmora05;portable;/")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_ZELMORA_PORTABLE_NAME}")
endif()
