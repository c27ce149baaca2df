#!/bin/sh
# Ardour 7 as an outside host of the plug-in:
#   1. its VST scanner must describe the plug-in as hosts are meant to see it;
#   2. a session on the dummy backend renders a test signal through it and
#      exports its output and its input; our own host's render of that input
#      must match Ardour's output bit for bit.
#
#   run.sh PLUGIN DORVALIS_HOST
# Everything happens in a fresh temporary folder that serves as HOME and as
# the XDG cache and configuration folders.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 2 ] || { echo "usage: run.sh PLUGIN DORVALIS_HOST" >&2; exit 2; }
plugin=$1
host=$2
frames=220500 # five seconds at 44100 Hz, every level of the test signal
name="Tovanel Compressor"
preset=0c6f8d2e-5b7a-4e19-8f3c-2a9d4b6e7f10

fail() {
    echo "ardour: FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/dorvalis-ardour.XXXXXX")
# KEEP=1 leaves the folder for a look afterwards.
if [ "${KEEP:-0}" = 1 ]; then
    echo "ardour: working in $work"
else
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work/home" "$work/cache" "$work/config/ardour7/scripts" "$work/config/ardour7/export" \
    "$work/vst"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
so="$work/vst/Dorvalis.so"
cp "$plugin" "$so"
# The scanner records the library's modification time in whole seconds, and
# Ardour takes a cache as stale when the library's time has a fraction.
touch -d "@$(($(date +%s) - 2))" "$so"

# 1. The scan. The scanner answers 0 even when it fails; its cache file tells.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -v -f "$so" \
    >"$work/scan.log" 2>&1 || true
cache="$XDG_CACHE_HOME/ardour7/vst/$(printf '%s' "$so" | sha1sum | cut -d' ' -f1)-x64.v2i"
if [ ! -f "$cache" ]; then
    cat "$work/scan.log" >&2
    fail "the scan wrote no cache file"
fi
# "w857" packed with the first character highest is 0x77383537.
for attribute in "name=\"$name\"" 'creator="Zorvek Audio"' 'id="2000172343"' \
    'category="Effect"' 'n_inputs="2"' 'n_outputs="2"' 'can_process_replace="1"'; do
    grep -qF "$attribute" "$cache" || {
        cat "$cache" >&2
        fail "the scan's cache lacks $attribute"
    }
done
echo "ardour: scan: $name by Zorvek Audio, id w857, Effect, 2 in, 2 out, process-replacing"

# 2. Renders: the factory program, and one setting of every parameter.
cat >"$work/config/ardour7/config" <<CONFIG
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-lxvst" value="$work/vst"/>
  </Config>
</Ardour>
CONFIG
cp "$here/test_signal.lua" "$work/config/ardour7/scripts/"
cp "$here/float.format" "$here/float.preset" "$work/config/ardour7/export/"

# The last data bytes of two float WAV files: the sample data, which both
# writers put last.
compare() {
    bytes=$((frames * 8))
    for f in "$1" "$2"; do
        [ "$(wc -c <"$f")" -gt "$bytes" ] || fail "$f holds fewer than $frames frames"
    done
    tail -c "$bytes" "$1" >"$work/a.raw"
    tail -c "$bytes" "$2" >"$work/b.raw"
    cmp -s "$work/a.raw" "$work/b.raw"
}

render() {
    label=$1
    params=$2
    dir="$work/$label"
    mkdir -p "$dir"
    RENDER_DIR="$dir" RENDER_FRAMES=$frames RENDER_PRESET=$preset RENDER_PLUGIN="$name" \
        RENDER_PARAMS="$params" ardour7-lua "$here/render.lua" >"$dir/ardour.log" 2>&1 || {
        grep -v "Ignored format" "$dir/ardour.log" >&2
        fail "$label: the Ardour session failed"
    }
    [ -f "$dir/dorvalis.wav" ] && [ -f "$dir/input.wav" ] || {
        grep -v "Ignored format" "$dir/ardour.log" >&2
        fail "$label: Ardour exported no files"
    }
    set --
    for setting in $(echo "$params" | tr ',' ' '); do
        set -- "$@" --param "$setting"
    done
    "$host" render "$dir/input.wav" "$dir/host.wav" --plugin "$so" --block 1024 "$@" \
        >"$dir/host.log" 2>&1 || {
        cat "$dir/host.log" >&2
        fail "$label: our host's render failed"
    }
    if compare "$dir/input.wav" "$dir/dorvalis.wav"; then
        fail "$label: Ardour's output equals its input; the plug-in did nothing"
    fi
    if compare "$dir/dorvalis.wav" "$dir/host.wav"; then
        echo "ardour: render $label: $frames frames, Ardour's output and our host's equal bit for bit"
    else
        differing=$(cmp -l "$work/a.raw" "$work/b.raw" | wc -l)
        first=$(cmp "$work/a.raw" "$work/b.raw" | sed -n 's/.*byte \([0-9]*\).*/\1/p')
        fail "$label: $differing bytes differ, the first in frame $(((first - 1) / 8))"
    fi
}

render factory ""
render settings "0=0.25,1=1,2=0,3=0.5,4=0.75,5=0.125"
if compare "$work/factory/dorvalis.wav" "$work/settings/dorvalis.wav"; then
    fail "the parameters set in Ardour changed nothing"
fi
echo "ardour: clean"
