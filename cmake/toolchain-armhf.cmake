# Cross-building for armhf panels with Debian's cross compiler
# (crossbuild-essential-armhf) against that architecture's multiarch packages
# (qtbase5-dev:armhf, ...): scripts/install-deps.sh armhf.
set(XGT_TRIPLET arm-linux-gnueabihf)
set(XGT_PROCESSOR arm)
set(XGT_QEMU /usr/bin/qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-cross.cmake)
