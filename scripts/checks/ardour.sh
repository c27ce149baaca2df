#!/bin/sh
# Ardour 7 from Debian as an outside host: its scanner's description of the
# built plug-in, and renders through it that must equal our own host's bit for
# bit (tests/ardour/run.sh). Installs Ardour when run as root without it;
# otherwise skips with a message.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/linux-x64}
plugin=$build/vst/Dorvalis.so
host=$build/bin/dorvalis-host
for built in "$plugin" "$host"; do
    if [ ! -e "$built" ]; then
        echo "ardour: $built not built" >&2
        exit 1
    fi
done

if [ ! -x /usr/lib/ardour7/ardour-vst-scanner ] || ! command -v ardour7-lua >/dev/null 2>&1; then
    if [ "$(id -u)" != 0 ]; then
        echo "ardour: Ardour 7 is not installed and this is not root: skipped"
        exit 0
    fi
    echo "ardour: installing Ardour 7"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends ardour >/dev/null ||
        { apt-get update -q >/dev/null && apt-get install -y -q --no-install-recommends ardour >/dev/null; }
fi
exec "$root/tests/ardour/run.sh" "$plugin" "$host"
