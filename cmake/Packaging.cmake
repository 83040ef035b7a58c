# The Debian package, made by `cpack -G DEB` in the build folder (or the `package` target):
# orvanel_<version>_<arch>.deb, holding what `cmake --install` puts under /usr.

set(CPACK_PACKAGE_NAME orvanel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Broken into lines as a package description's are, for 80-column terminals.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Orvanel shows one passage from the books of Psalms and Proverbs at a time, in"
    "large centred text filling one fixed window. A click or a key draws a new"
    "passage at random from 320 built-in ones of the King James Version."
    ""
    "Previous brings back the passage shown before, three colour schemes change the"
    "look, SPIN runs a thousand draws in a row, and Save appends the passage shown"
    "to a text file in the folder the program was started in.")
# The project by the name its copyright file and the Windows installer give it, at the address
# its commits carry, the only one it has; packaging/linux/changelog signs with the same.
set(CPACK_PACKAGE_CONTACT
    "Orvanel developers <maintainers@users.noreply.c-seed-9f8d619b.example>")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from what the binary links; the fonts are what the window is laid out in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
