#!/bin/sh
# Runs the benchmark briefly to see that it runs; the figures mean nothing
# here. Peers that are not installed are skipped by the benchmark itself.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/linux-x64}
bench=$build/bin/dorvalis-bench
if [ ! -x "$bench" ]; then
    echo "bench-smoke: $bench not built" >&2
    exit 1
fi
for peer in /usr/lib/vst/ZamCompX2-vst.so /usr/lib/vst/lsp-plugins/compressor-stereo.so; do
    [ -e "$peer" ] || echo "bench-smoke: peer $peer not installed, measuring without it"
done
"$bench" --seconds 0.2 --rounds 1
