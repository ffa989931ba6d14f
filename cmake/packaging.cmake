# make package: a Debian package of what make install installs, below /usr.
# Its library dependencies come from dpkg-shlibdeps; Qt's platform plugins
# are loaded at run time, so no library names them and they are listed here.
set(SCUTTEL_MAINTAINER "scuttel maintainers <maintainers@scuttel.invalid>" CACHE STRING
  "Maintainer of the Debian package, as NAME <ADDRESS>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scuttel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SCUTTEL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maze simulator for learning to program")
set(CPACK_PACKAGE_DESCRIPTION
  "You write a controller, a console program in any language, and the window
wscuttel starts it with its standard input and output on pipes. The
controller steers a small creature, the scuttel, through a maze of walls,
corn heaps and a home field with a simple line protocol.

The package holds the window wscuttel, the sample controller cscuttel, the
command-line companion scuttel for teachers (generate, check and render
mazes, run controllers without a window), controller libraries for C,
C++, Python, Java and JavaScript with a starter program each, and a course
of twelve exercises with their mazes.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(SCUTTEL_GUI)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
# The controller libraries' languages: each is needed only to use its own.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gcc | c-compiler, g++ | c++-compiler, python3, default-jdk-headless | java-sdk-headless, nodejs")
include(CPack)
