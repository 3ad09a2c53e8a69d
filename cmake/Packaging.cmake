# CPack settings: a Debian package of the installed layout and the portable archive.
# scripts/package runs cpack with them; cmake/PackagingPerGenerator.cmake picks each
# package's components.
set(CPACK_PACKAGE_NAME zelmora05)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zelmora 05 developers")
set(CPACK_PACKAGE_CONTACT "Zelmora 05 developers <zelmora05@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "thematic catalogues of Internet resources")
set(CPACK_PACKAGE_DESCRIPTION
    "Zelmora 05 keeps catalogues of web sites and e-mail addresses, each entry a
link and its description. Pick a catalogue, read the descriptions, copy a link
by selecting it, open it in the browser or mail program by double-clicking it,
add, edit and delete entries, and test every link of a catalogue over HTTP.
The command-line companion zlmr checks catalogues, imports browser bookmarks
and exports catalogues from the shell.")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
# The portable archive and its one folder; the program inside is built for this machine.
set(CPACK_ZELMORA_PORTABLE_NAME "zelmora05-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_ZELMORA_BUILD_DIR "${PROJECT_BINARY_DIR}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagingPerGenerator.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; the fonts stand in for Arial and Times New Roman,
# and xdg-utils opens links in the desktop's browser and mail program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, xdg-utils")

include(CPack)
