#!/bin/sh
# The plug-in, its tests and the validator under the sanitizers:
#   AddressSanitizer with UndefinedBehaviorSanitizer: every test of the build
#     and the whole validator, then 1000 effects created and closed with
#     LeakSanitizer watching;
#   ThreadSanitizer: one effect driven by three threads at once (parameters
#     and programs, audio, parameter and text reads) for a few seconds, and
#     effects on threads of their own.
# Each build has its own preset (sanitize-address, sanitize-thread).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${SANITIZE_THREAD_SECONDS:-5}
jobs=$(nproc 2>/dev/null || echo 4)

configure() {
    cmake --preset "$1" -S "$root" >/dev/null
    cmake --build --preset "$1" -j "$jobs" >/dev/null
}

cd "$root"

echo "sanitizers: AddressSanitizer and UndefinedBehaviorSanitizer"
configure sanitize-address
asan=$root/build/sanitize-address
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The validator's checks are among the tests (tests/validate).
ctest --test-dir "$asan" -j "$jobs" --output-on-failure
"$asan/bin/dorvalis-host" validate --only instances --instances 1000

echo "sanitizers: ThreadSanitizer"
configure sanitize-thread
tsan=$root/build/sanitize-thread
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
"$tsan/bin/dorvalis-host" validate --only threads,instances --seconds "$seconds" --instances 100
echo "sanitizers: clean"
