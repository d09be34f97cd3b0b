#!/usr/bin/env bash
# Builds the Debian package afresh: build_package.sh <build folder> <output folder>
set -euo pipefail
build=$1 out=$2
rm -rf "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out"
rm -rf "$out/_CPack_Packages"
