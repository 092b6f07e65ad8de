# The Debian package (make deb): the program with its desktop entry,
# metainfo and icons below /usr. Its dependencies are what dpkg-shlibdeps
# finds the binary linked against, and the window's font (Liberation Sans,
# whose letter widths the captions are measured for). Qt's Wayland platform
# plugin is loaded at run time, so no linker sees it: it is recommended, for
# a native window on a Wayland desktop.
#
# Packing and installing take the program as built (make deb builds first):
# they do not build every test and benchmark of the tree again.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ardeno-tabrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ardeno Tabrin")
set(CPACK_PACKAGE_CONTACT "Ardeno Tabrin <ardeno.tabrin@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Rename the pictures of a folder in one go")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Rename the pictures of a folder in one go\n Puts a header, such as the date, in front of every file name of a folder,\n replaces a word that every name shares, and renames single files with a\n preview of the picture.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation2)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_STRIP_FILES ON)
include(CPack)
