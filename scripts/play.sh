#!/bin/sh
# Installs what is missing, builds the game, the settings tool and the data set, and starts the game from
# the build folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${DISPLAY:-}" ]; then
    echo "play: no display (DISPLAY is not set). Vantorelle needs a graphical session." >&2
    echo "play: to run it without a screen, use a virtual one:" >&2
    echo "        xvfb-run -a -s '-screen 0 1024x768x24' $root/scripts/play.sh" >&2
    exit 1
fi
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" vantorelle vtconfig vt_data
cd "$root/build"
exec ./vantorelle "$@"
