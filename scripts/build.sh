#!/usr/bin/env bash
# Configures and builds the project into build/ (Ninja, ccache when present).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$top"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build" -j"$(nproc)"
