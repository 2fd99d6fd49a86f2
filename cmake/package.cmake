# Debian packages through CPack, one per component:
#   liblg-xgt-cpu1     the shared library under its SONAME (Runtime)
#   liblg-xgt-cpu-dev  header, development link, pkg-config and CMake files,
#                      README, guide and examples (Development)
#   xgt-tools          xgt-host and xgt-sim, the Wireshark dissector (Tools)
# The architecture is the one the compiler targets, so a cross build (see
# cmake/toolchain-*.cmake) packages for the panel.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lg-xgt-cpu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "XGT driver maintainers <xgt-driver@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Serial link driver for XGT CPUs, loaded by HMI host runtimes")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development Tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)

if(NOT XGT_DEB_ARCH)
    if(CMAKE_LIBRARY_ARCHITECTURE MATCHES "^arm-linux-gnueabihf")
        set(XGT_DEB_ARCH armhf)
    elseif(CMAKE_LIBRARY_ARCHITECTURE MATCHES "^aarch64-linux-gnu")
        set(XGT_DEB_ARCH arm64)
    elseif(CMAKE_LIBRARY_ARCHITECTURE MATCHES "^x86_64-linux-gnu")
        set(XGT_DEB_ARCH amd64)
    else()
        set(XGT_DEB_ARCH ${CMAKE_SYSTEM_PROCESSOR})
    endif()
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${XGT_DEB_ARCH})

# Dependencies written out rather than read by dpkg-shlibdeps, which needs
# the target's objdump and package database when cross-building. Qt's minor
# version is the one built against: newer symbols may be used.
set(xgt_qt "${Qt5Core_VERSION_MAJOR}.${Qt5Core_VERSION_MINOR}")
set(xgt_base "libc6, libstdc++6, libgcc-s1")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME liblg-xgt-cpu1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${xgt_base}, libqt5core5a (>= ${xgt_qt})")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "Serial link driver for XGT CPUs: the shared library")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liblg-xgt-cpu-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "liblg-xgt-cpu1 (= ${PROJECT_VERSION}), qtbase5-dev (>= ${xgt_qt})")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "Serial link driver for XGT CPUs: header, pkg-config and CMake files, guide and examples")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME xgt-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS
    "liblg-xgt-cpu1 (= ${PROJECT_VERSION}), ${xgt_base}, libqt5core5a (>= ${xgt_qt}), libqt5network5 (>= ${xgt_qt}), libqt5serialport5 (>= ${xgt_qt}), libcpp-httplib0.11, libmosquitto1, libpcap0.8 (>= 1.5)")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "Reference host xgt-host, PLC simulator xgt-sim and the Wireshark dissector of recordings for the XGT CPU driver")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# A shlibs file, and the ldconfig calls CPack adds to postinst and postrm
# with it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

include(CPack)
