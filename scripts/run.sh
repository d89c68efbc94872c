#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, creates a demo program folder
# when there is none and starts nuvrarent on it.
#   NUVRARENT_HOME  program folder to use (default: ~/nuvrarent-demo)
#   NUVRA_DEMO=0    no demo data: the program starts on the office's own
#                   folder, empty or not (NUVRARENT_HOME is then required)
#   NUVRA_SKIP_SETUP=1  skip the package installation (already done)
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the program runs under Xvfb.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

if [ "${NUVRA_SKIP_SETUP:-0}" != 1 ]; then
    bash "$top/scripts/install-deps.sh"
fi
bash "$top/scripts/build.sh"

if [ "${NUVRA_DEMO:-1}" = 0 ]; then
    if [ -z "${NUVRARENT_HOME:-}" ]; then
        echo "Indique la carpeta de la oficina en NUVRARENT_HOME" >&2
        exit 2
    fi
    mkdir -p "$NUVRARENT_HOME"
fi
export NUVRARENT_HOME="${NUVRARENT_HOME:-$HOME/nuvrarent-demo}"
if [ "${NUVRA_DEMO:-1}" != 0 ] && [ ! -d "$NUVRARENT_HOME/db" ]; then
    echo "Creando la carpeta de demostración en $NUVRARENT_HOME" >&2
    "$top/build/tools/nuvra-demo" "$NUVRARENT_HOME"
fi

program="$top/build/bin/nuvrarent"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$@"
fi
exec "$program" "$@"
