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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PNG icon codec module, its host and tools")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL tool dev sound)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME tessel)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_TOOL_DESCRIPTION
    "Icon tool and PNG icon codec module\n icontool reads, writes and inspects icons stored as PNG files through\n the tessel module and its host library.")
# The host library's shlibs entry, so that programs linking it depend on it.
set(CPACK_DEBIAN_TOOL_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_TOOL_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME tessel-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "Development files of the tessel icon host\n Headers, CMake package (find_package(TesselHost)) and pkg-config file\n for programs that load and save icons through the host library.")
set(CPACK_COMPONENT_DEV_DEPENDS tool)

set(CPACK_DEBIAN_SOUND_PACKAGE_NAME warbler)
set(CPACK_DEBIAN_SOUND_PACKAGE_SECTION sound)
set(CPACK_COMPONENT_SOUND_DESCRIPTION
    "Sound player under remote control\n Warbler plays a sound file a number of times or on and on, and\n Warbler_Break louder, softer or stops it from another shell.")

include(CPack)
