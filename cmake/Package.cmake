# The Debian package: `cpack` in the build folder.
#
# The package always installs under /usr, whatever prefix the build was
# configured for: the program knows that folder as an installed one too (it
# keeps its settings in the user's configuration folder there).
# Who builds the package signs it, as Debian's own tools take it from
# DEBFULLNAME and DEBEMAIL; else the project's list.
set(maintainer "The Sortelka developers <sortelka-devel@lists.sortelka.org>")
if(DEFINED ENV{DEBEMAIL} AND DEFINED ENV{DEBFULLNAME})
  set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(SORTELKA_MAINTAINER "${maintainer}"
    CACHE STRING "The Maintainer of the Debian package and its changelog: Name <address>")
set(SORTELKA_PACKAGE_RELEASE 1 CACHE STRING "The Debian revision of the package")
set(SORTELKA_PACKAGE_VERSION ${PROJECT_VERSION}-${SORTELKA_PACKAGE_RELEASE})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sortelka)
set(CPACK_PACKAGE_VENDOR "The Sortelka developers")
set(CPACK_PACKAGE_CONTACT "${SORTELKA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SORTELKA_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${SORTELKA_PACKAGE_PREFIX})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SORTELKA_PACKAGE_RELEASE})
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
# Loaded at run time, so no shared-library dependency names them: Qt's
# Wayland platform plugin (Debian's default desktop) and Qt's translations
# of its standard buttons and dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
