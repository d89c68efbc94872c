#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds and starts nuvrarent on a demo
# program folder.
set -euo pipefail
echo "nuvrarent no arranca todavía: la ventana principal aún no está construida." >&2
exit 1
