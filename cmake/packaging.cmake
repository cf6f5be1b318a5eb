# Debian packages from one build: `cpack -G DEB` in the build tree makes
#   tessel      icontool, the module, the host library, examples, man page,
#               bash completion (component tool)
#   tessel-dev  headers, the library's link name, CMake package, pkg-config
#               file, example source (component dev)
#   warbler     Warbler, Warbler_Break, the chime, their man pages (sound)
# Their dependencies are the Debian packages the binaries link, found by
# dpkg-shlibdeps (dpkg-dev).
set(CPACK_PACKAGE_NAME tessel)
set(CPACK_PACKAGE_VENDOR "tessel developers")
set(CPACK_PACKAGE_CONTACT "tessel developers <tessel@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL tool dev sound)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_STRIP_FILES ON)
# The host library's shlibs entry, so that programs linking it depend on the
# package that holds it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tessel)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_TOOL_DESCRIPTION
    "icon tool and PNG icon codec module\nicontool reads, writes and inspects icons stored as PNG files through\nthe tessel module and its host library.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME tessel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "development files of the tessel icon host\nHeaders, CMake package (find_package(TesselHost)) and pkg-config file\nfor programs that load and save icons through the host library.")
set(CPACK_COMPONENT_DEV_DEPENDS tool)

set(CPACK_DEBIAN_SOUND_PACKAGE_NAME warbler)
set(CPACK_DEBIAN_SOUND_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_SOUND_DESCRIPTION
    "sound player under remote control\nWarbler plays a sound file a number of times or on and on;\nWarbler_Break makes it louder or softer or stops it from another shell.")

include(CPack)
