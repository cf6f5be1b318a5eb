# Debian packages from one build: `cpack -G DEB` in the build tree makes
#   tessel           icontool, the module, the example icons, man page, bash
#                    completion (component tool)
#   libtessel-host2  the shared host library, by its soname (library)
#   tessel-dev       headers, the library's link name, CMake package,
#                    pkg-config file, example source (dev)
#   warbler          Warbler, Warbler_Break, the chime, their man pages (sound)
# Their dependencies are the Debian packages the binaries link, found by
# dpkg-shlibdeps (dpkg-dev), and each other's, by exact version. Every
# package carries the machine-readable copyright file and the changelog.
get_target_property(TESSEL_HOST_SOVERSION tessel_host SOVERSION)
set(TESSEL_HOST_PACKAGE libtessel-host${TESSEL_HOST_SOVERSION})

set(CPACK_PACKAGE_NAME tessel)
set(CPACK_PACKAGE_VENDOR "tessel developers")
set(CPACK_PACKAGE_CONTACT "tessel developers <tessel@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL tool library dev sound)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The packaging's own revision: upstream version 53.1 is packaged as 53.1-1.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(TESSEL_DEBIAN_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SOURCE tessel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tessel)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_TOOL_DESCRIPTION
    "icon tool and PNG icon codec module\nicontool reads, writes and inspects icons stored as PNG files through\nthe tessel module and the icon-library host.")
# The module this package ships is the one programs of the host library
# load, so the two go together by version (icontool has the host linked in).
set(CPACK_COMPONENT_TOOL_DEPENDS library)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${TESSEL_HOST_PACKAGE})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
    "icon-library host that loads the tessel icon module\nThe shared library behind programs that load and save icons stored as\nPNG files; it finds the tessel module (package tessel) by name.")
# Its shlibs entry makes programs that link it depend on this package; the
# trigger, not a maintainer script, brings the loader's cache up to date.
# (Only this package holds a library with a soname; the module has none.)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_RECOMMENDS tessel)
# (CPack still writes a postinst and postrm that call ldconfig; README names
# the warning.)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME tessel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "development files of the tessel icon host\nHeaders, CMake package (find_package(TesselHost)) and pkg-config file\nfor programs that load and save icons through the host library.")
set(CPACK_COMPONENT_DEV_DEPENDS library)

set(CPACK_DEBIAN_SOUND_PACKAGE_NAME warbler)
set(CPACK_DEBIAN_SOUND_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_SOUND_DESCRIPTION
    "sound player under remote control\nWarbler plays a sound file a number of times or on and on;\nWarbler_Break makes it louder or softer or stops it from another shell.")

# The copyright file in the machine-readable format, with the holder and the
# licence's own text from LICENSE (the paragraphs after the copyright line),
# one space in.
set(TESSEL_LICENSE_DEP5_NAME_MIT Expat)
set(TESSEL_LICENSE_DEP5 ${TESSEL_LICENSE_DEP5_NAME_${TESSEL_LICENSE}})
if(NOT TESSEL_LICENSE_DEP5)
  message(FATAL_ERROR "no copyright-file name for the licence ${TESSEL_LICENSE}")
endif()
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
if(NOT licence_text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE has no copyright line")
endif()
set(TESSEL_COPYRIGHT ${CMAKE_MATCH_1})
set(licence_text "${CMAKE_MATCH_2}")
string(STRIP "${licence_text}" licence_text)
string(REGEX REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REGEX REPLACE "\n" "\n " TESSEL_LICENSE_DEP5_TEXT " ${licence_text}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
# The changelog, compressed as Debian wants it: best and without a time stamp.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${CMAKE_BINARY_DIR}/debian/changelog.Debian COPYONLY)
execute_process(COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/debian/changelog.Debian
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
# Only the packages have them: a plain installation has LICENSE instead.
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  install(FILES ${CMAKE_BINARY_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)

include(CPack)
