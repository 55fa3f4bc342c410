#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
source "$(dirname "$0")/common.sh"
install_packages
build
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" --timeout 600
