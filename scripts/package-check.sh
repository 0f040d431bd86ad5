#!/usr/bin/env bash
# Builds the Debian package from a Release tree of its own (build-package/) and checks it the way
# Debian does: lintian, desktop-file-validate and appstreamcli. Prints the package's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

build=build-package
# Debian's own compiler and linker flags (hardening included). -O2 as Debian builds; GCC 12 at
# -O3 reports false -Wrestrict errors in std::string code.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DSONORITE_BUILD_TESTS=OFF -DSONORITE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
package="$build/sonorite_${version}_$(dpkg --print-architecture).deb"
rm -f "$package"
(cd "$build" && cpack -G DEB >/dev/null)
[ -f "$package" ] || { echo "cpack made no $package"; exit 1; }

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$package" "$contents"

failed=0
check() { # name, command...
    local name=$1
    shift
    if "$@"; then
        echo "ok: $name"
    else
        echo "FAILED: $name"
        failed=1
    fi
}

expected=(
    usr/bin/sonorite
    usr/share/icons/hicolor/48x48/apps/sonorite.png
    usr/share/icons/hicolor/128x128/apps/sonorite.png
    usr/share/icons/hicolor/256x256/apps/sonorite.png
    usr/share/icons/hicolor/scalable/apps/sonorite.svg
    usr/share/man/man1/sonorite.1.gz
    usr/share/doc/sonorite/copyright
    usr/share/doc/sonorite/changelog.gz
)
for file in "${expected[@]}"; do
    check "package holds /$file" test -f "$contents/$file"
done
desktop=("$contents"/usr/share/applications/*.desktop)
metainfo=("$contents"/usr/share/metainfo/*.metainfo.xml)
check "one desktop entry" test ${#desktop[@]} -eq 1 -a -f "${desktop[0]}"
check "one AppStream file" test ${#metainfo[@]} -eq 1 -a -f "${metainfo[0]}"

check lintian lintian --fail-on error "$package"
check desktop-file-validate desktop-file-validate "${desktop[0]}"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "${desktop[0]}")
check "menu entry starts /usr/bin/$exec_program" test -x "$contents/usr/bin/$exec_program"
# Warnings fail too; --no-net because CI has no internet.
check "appstreamcli validate" appstreamcli validate --no-net "${metainfo[0]}"

[ "$failed" -eq 0 ] || exit 1
echo "$package"
