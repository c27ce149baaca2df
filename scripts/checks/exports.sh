#!/bin/bash
# The plug-in exports exactly one symbol: main (at ordinal 1 in the DLLs).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
status=0

so=$root/build/linux-x64/vst/Dorvalis.so
symbols=$(nm -D --defined-only "$so" | awk '{print $NF}')
if [[ $symbols == main ]]; then
    echo "exports: $so: main"
else
    echo "exports: $so exports:" $symbols >&2
    status=1
fi

for target in x86_64:windows-x64 i686:windows-x86; do
    dll=$root/build/${target#*:}/vst/Dorvalis.dll
    objdump=${target%%:*}-w64-mingw32-objdump
    command -v "$objdump" >/dev/null || objdump=objdump
    table=$("$objdump" -p "$dll")
    # Lines such as "[   0] +base[   1] 2bf0 Export RVA": one per ordinal.
    ordinals=$(sed -n 's/.*+base\[ *\([0-9]*\)\].*Export RVA.*/\1/p' <<<"$table")
    # Lines such as "[   0] main" after the name table's heading.
    names=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^\s*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p' <<<"$table")
    if [[ $ordinals == 1 && $names == "0 main" ]]; then
        echo "exports: $dll: main @1"
    else
        echo "exports: $dll exports ordinals [$ordinals] and names [$names]" >&2
        status=1
    fi
done
exit $status
