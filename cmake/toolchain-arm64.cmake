# Cross-building for arm64 panels with Debian's cross compiler
# (crossbuild-essential-arm64) against that architecture's multiarch packages
# (qtbase5-dev:arm64, ...): scripts/install-deps.sh arm64.
set(XGT_TRIPLET aarch64-linux-gnu)
set(XGT_PROCESSOR aarch64)
set(XGT_QEMU /usr/bin/qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-cross.cmake)
