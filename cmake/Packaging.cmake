# CPack settings for the portable archive (the Debian package comes from debian/).
# scripts/package runs cpack with them; cmake/PackagingPerGenerator.cmake picks its component.
set(CPACK_PACKAGE_NAME zelmora05)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zelmora 05 developers")
set(CPACK_PACKAGE_CONTACT "Zelmora 05 developers <zelmora05@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "thematic catalogues of Internet resources")
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
# The portable archive and its one folder; the program inside is built for this machine.
set(CPACK_ZELMORA_PORTABLE_NAME "zelmora05-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_ZELMORA_BUILD_DIR "${PROJECT_BINARY_DIR}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingPerGenerator.cmake)

include(CPack)
