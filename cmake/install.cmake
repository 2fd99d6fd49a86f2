# What a host builds against, and nothing else: the shared library with its
# SONAME link and development link, the public header as lg_xgt_cpu.h, a
# pkg-config file and a CMake package giving LG_XGT_CPU::LG_XGT_CPU.
# xgt_static and xgt_objects stay in the build tree.
include(CMakePackageConfigHelpers)

set(XGT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/LG_XGT_CPU)
set(XGT_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The public header is made of Qt types: a host compiling against the
# installed library needs Qt5::Core too, though the build links it privately.
set_property(TARGET LG_XGT_CPU APPEND PROPERTY
    INTERFACE_LINK_LIBRARIES $<INSTALL_INTERFACE:Qt5::Core>)

install(TARGETS LG_XGT_CPU EXPORT LG_XGT_CPUTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT Runtime NAMELINK_COMPONENT Development
    PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

install(EXPORT LG_XGT_CPUTargets
    NAMESPACE LG_XGT_CPU::
    DESTINATION ${XGT_CMAKE_DIR}
    COMPONENT Development)

# The package finds Qt first, then reads the targets file beside it; no path
# is written into it, so the installed tree may be moved.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/LG_XGT_CPUConfig.cmake
"include(CMakeFindDependencyMacro)
find_dependency(Qt5 COMPONENTS Core)
include(\"\${CMAKE_CURRENT_LIST_DIR}/LG_XGT_CPUTargets.cmake\")
")
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/LG_XGT_CPUConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
        ${CMAKE_CURRENT_BINARY_DIR}/LG_XGT_CPUConfig.cmake
        ${CMAKE_CURRENT_BINARY_DIR}/LG_XGT_CPUConfigVersion.cmake
    DESTINATION ${XGT_CMAKE_DIR}
    COMPONENT Development)

# pkg-config: paths relative to the .pc file itself, so that
# `cmake --install --prefix` anywhere gives a working file. Absolute install
# directories are written as they are.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(XGT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(XGT_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(XGT_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
    string(REGEX MATCHALL "[^/]+" xgt_pc_parts "${XGT_PKGCONFIG_DIR}")
    set(XGT_PC_PREFIX "\${pcfiledir}")
    foreach(part ${xgt_pc_parts})
        string(APPEND XGT_PC_PREFIX "/..")
    endforeach()
    set(XGT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(XGT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/lg_xgt_cpu.pc.in
               ${CMAKE_CURRENT_BINARY_DIR}/lg_xgt_cpu.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lg_xgt_cpu.pc
    DESTINATION ${XGT_PKGCONFIG_DIR}
    COMPONENT Development)

# For an integrator: the README, the guide and the examples, beside each
# other under share/doc. The examples are taken as they are in the tree, the
# in-tree build file of the example host apart.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/integrating.md
    ${PROJECT_SOURCE_DIR}/docs/recording.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR}
    COMPONENT Development)
file(GLOB xgt_examples LIST_DIRECTORIES false CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/examples/*)
list(FILTER xgt_examples EXCLUDE REGEX "/CMakeLists\\.txt$")
install(FILES ${xgt_examples}
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
    COMPONENT Development)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
