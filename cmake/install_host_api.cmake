# Installs the host API for programs of their own: the shared host library
# (by its soname in a package of its own, the link name with the development
# files),
# its headers with the platform's and the module's, a CMake package and a
# pkg-config file. Included from tools/, where the tool that uses it is
# installed.
include(CMakePackageConfigHelpers)

install(TARGETS tessel_host EXPORT TesselHostTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT dev
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessel)
# The test doubles live elsewhere (platform/fake) and are not installed.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/iconhost
                  ${PROJECT_SOURCE_DIR}/platform/include/platform
                  ${PROJECT_SOURCE_DIR}/module/include/tessel
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessel COMPONENT dev
        FILES_MATCHING PATTERN "*.h")

# find_package(TesselHost CONFIG) gives the imported target Tessel::Host.
set(TESSEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TesselHost)
install(EXPORT TesselHostTargets NAMESPACE Tessel:: DESTINATION ${TESSEL_CMAKE_DIR} COMPONENT dev)
# The module directory reaches the template as a path relative to the
# package's own location, so a moved installation still names its own.
set(TESSEL_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/tessel/modules)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TesselHostConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/cmake/TesselHostConfig.cmake
                              INSTALL_DESTINATION ${TESSEL_CMAKE_DIR}
                              PATH_VARS TESSEL_MODULE_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/TesselHostConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/TesselHostConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake/TesselHostConfigVersion.cmake
        DESTINATION ${TESSEL_CMAKE_DIR} COMPONENT dev)

# The pkg-config file finds its prefix from where it lies, so an
# installation moved with --prefix or DESTDIR still points at itself.
file(RELATIVE_PATH TESSEL_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TESSEL_PC_TO_PREFIX "${TESSEL_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tessel-host.pc.in
               ${CMAKE_BINARY_DIR}/pkgconfig/tessel-host.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/tessel-host.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/examples/list_icons.cpp
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT dev)
