#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
source "$(dirname "$0")/common.sh"
install_packages
build
cd "$BUILD_DIR"
# The embedded Firebird engines of the tests keep their lock files in a folder of this
# run: lock state that killed processes of earlier runs left in the machine's folder
# cannot reach them.
export FIREBIRD_LOCK="$BUILD_DIR/firebird-lock"
rm -rf "$FIREBIRD_LOCK"
mkdir -p "$FIREBIRD_LOCK"
ctest --output-on-failure -j "$(nproc)" --timeout 600
