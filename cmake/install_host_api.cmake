# Installs the host API for programs of their own: the static host and
# platform libraries, their headers, the module's header, and a pkg-config
# file. Included from tools/, where the tool that uses them is installed.
install(TARGETS iconhost platform ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/iconhost
                  ${PROJECT_SOURCE_DIR}/platform/include/platform
                  ${PROJECT_SOURCE_DIR}/module/include/tessel
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessel
        FILES_MATCHING PATTERN "*.h")
# The pkg-config file finds its prefix from where it lies, so an
# installation moved with --prefix or DESTDIR still points at itself.
file(RELATIVE_PATH TESSEL_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TESSEL_PC_TO_PREFIX "${TESSEL_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tessel-host.pc.in
               ${CMAKE_BINARY_DIR}/pkgconfig/tessel-host.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/tessel-host.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(FILES ${PROJECT_SOURCE_DIR}/examples/list_icons.cpp
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
