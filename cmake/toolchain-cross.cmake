# What both ARM toolchain files share; each sets XGT_TRIPLET (the GNU triplet
# of Debian's cross compiler and multiarch directory), XGT_PROCESSOR and
# XGT_QEMU first. Qt's moc and rcc are the build machine's: Debian's
# multiarch Qt CMake files name them by the architecture-free
# /usr/lib/qt5/bin, which qtbase5-dev-tools fills with native programs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${XGT_PROCESSOR})
set(CMAKE_C_COMPILER ${XGT_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${XGT_TRIPLET}-g++)
# gcc notes that an ABI of 2017 (GCC 7.1) changed how some arguments pass;
# everything here is built by one compiler, so the note says nothing.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
# find_package and find_library look in lib/${XGT_TRIPLET}, not in the build
# machine's lib/x86_64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE ${XGT_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# ctest and gtest_discover_tests run the test programs through qemu's
# user-mode emulator; the target's loader and libraries come from the
# multiarch packages, so no -L prefix is needed.
set(CMAKE_CROSSCOMPILING_EMULATOR ${XGT_QEMU})
