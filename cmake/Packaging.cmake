# SPDX-License-Identifier: MIT
# `cpack` in the build directory: a .deb and a .tar.gz of what `cmake --install` puts under /usr,
# both with the runtime and the development component (library, headers, CMake package and
# pkg-config file).
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME docmodel)
set(CPACK_PACKAGE_VENDOR "docmodel")
set(CPACK_PACKAGE_CONTACT "docmodel developers <docmodel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL runtime development)
# One package of each kind with both components; the archive unpacks into one folder.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
# What the library runs with and what a host that builds against it needs, as Debian names them.
if(DOCMODEL_QT_MAJOR_VERSION EQUAL 5)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5core5a (>= 5.15), libqt5gui5 (>= 5.15), qtbase5-dev")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6core6 (>= 6.2), libqt6gui6 (>= 6.2), qt6-base-dev")
endif()
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
