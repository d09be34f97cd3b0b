# The Debian package: `cpack` in the build folder.
#
# The package installs under the same prefix the program was built for:
# the program keeps its settings in the user's configuration folder only
# when it runs from that prefix's bin, so a package for /usr needs a build
# configured with -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sortelka)
set(CPACK_PACKAGE_VENDOR "The Sortelka developers")
set(CPACK_PACKAGE_CONTACT "Sortelka maintainers <maintainers@users.noreply.c-seed-802136b8.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sort a folder of media files by hand, from the keyboard")
# CPack puts the summary first, as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sortelka lists the media files of a folder, plays the selected one and,
with a single key, moves it into a folder of deleted files, into the
library, or into the library under a new name built from its tags.
Nothing is ever erased and a move never replaces a file. The user
interface is in Russian.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
