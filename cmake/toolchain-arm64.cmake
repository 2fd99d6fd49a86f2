# Cross-building for arm64 panels with Debian's cross compiler
# (crossbuild-essential-arm64) against that architecture's multiarch packages
# in /usr/lib/aarch64-linux-gnu (qtbase5-dev:arm64, ...): scripts/install-deps.sh arm64.
# Qt's moc and rcc are the build machine's: Debian's multiarch Qt CMake files
# name them by the architecture-free /usr/lib/qt5/bin, which
# qtbase5-dev-tools fills with native programs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# gcc notes that an ABI of 2017 (GCC 7.1) changed how some arguments pass;
# everything here is built by one compiler, so the note says nothing.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
# find_package and find_library look in lib/aarch64-linux-gnu, not in the build
# machine's lib/x86_64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# ctest and gtest_discover_tests run the test programs through qemu's
# user-mode emulator; the target's loader and libraries come from the
# multiarch packages, so no -L prefix is needed.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64)
