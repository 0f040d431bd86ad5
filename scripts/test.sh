#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the suite, the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, a
# short run of every fuzz target, and the Debian package's build and static checks, and as root
# its install into a clean Debian 12 root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Let ccache share its results between checkouts in different folders.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

jobs=$(nproc)
fuzz_seconds=${SONORITE_FUZZ_SECONDS:-15}
# A fixed seed makes a failing run repeatable; set another to explore further.
fuzz_seed=${SONORITE_FUZZ_SEED:-1}

step() { printf '\n==== %s ====\n' "$*"; }

step "format (clang-format)"
# Every source of ours as .clang-format lays it out, includes in their groups.
git ls-files -- '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
echo "every source is formatted"

# A test that fails is run once more before the run fails: several tests of real programs and
# windows share loopback ports and X servers, and on a loaded two-core machine a port taken by a
# neighbour for a moment has failed a test that passes alone. A test that fails twice fails the
# run; ctest's output names every retried test.
retry="--repeat until-pass:2"

step "build and test"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure $retry

step "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --test-dir build-asan -j "$jobs" --output-on-failure $retry

step "ThreadSanitizer (transport, server, window)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --test-dir build-tsan -j "$jobs" -L threads --output-on-failure $retry

step "fuzz targets (${fuzz_seconds}s each)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
mkdir -p build-fuzz/corpus
for fuzzer in $(find build-fuzz/fuzz -type f -name '*_fuzz' -perm -u+x | sort); do
    name=$(basename "$fuzzer")
    mkdir -p "build-fuzz/corpus/$name"
    echo "-- $name"
    log="build-fuzz/$name.log"
    if ! "$fuzzer" -max_total_time="$fuzz_seconds" -seed="$fuzz_seed" -print_final_stats=0 \
        -artifact_prefix="build-fuzz/$name-" "build-fuzz/corpus/$name" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "$name failed; the input that failed is in build-fuzz/"
        exit 1
    fi
    tail -n 1 "$log"
done

step "Debian package (build, lintian, desktop entry, AppStream, install into a clean Debian 12 root)"
# The install test needs root; elsewhere only the package's build and static checks run. Its
# clean root and downloads are cached in /var/cache/sonorite-package-test, outside the clone.
package_status=0
scripts/package-test.sh || package_status=$?
if [ "$package_status" -eq 77 ]; then
    # Without root it stopped before building the package; with root it built and checked it.
    [ "$(id -u)" -eq 0 ] || scripts/package-check.sh
    echo "SKIPPED: the package install test (the reason is above)"
elif [ "$package_status" -ne 0 ]; then
    exit "$package_status"
fi

echo
echo "all tests passed"
