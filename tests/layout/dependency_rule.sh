#!/usr/bin/env bash
# The folders depend one way: util <- transport, text <- the feature libraries (dice, chat,
# settings, logfile, journal, address, router) <- gui <- app. Checks every include of our own
# headers in the library folders against that rule, that nothing includes a header of app/ but
# app/ itself, and that no CMakeLists compiles another folder's files.
set -euo pipefail
cd "$1"

# folder: the folders its files may include from
declare -A allowed=(
    [util]="util"
    [transport]="util transport"
    [text]="util text"
    [dice]="util dice"
    [chat]="util transport text dice chat"
    [settings]="util text settings"
    [logfile]="util text settings logfile"
    [journal]="util text logfile journal"
    [address]="util address"
    [router]="util address router"
    [gui]="util transport text dice chat settings logfile gui"
    [tools]="util dice tools"
    [app]="util transport text dice chat settings logfile journal address router gui app"
)

failures=0
for folder in "${!allowed[@]}"; do
    [ -d "$folder" ] || continue
    while IFS= read -r line; do
        file=${line%%:*}
        header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"${line#*:}")
        case "$header" in
        ui_*) continue ;;
        */*) ;;
        *)
            echo "$file: \"$header\" does not name its folder"
            failures=$((failures + 1))
            continue
            ;;
        esac
        from=${header%%/*}
        if [[ " ${allowed[$folder]} " != *" $from "* ]]; then
            echo "$file: $folder/ may not include $header"
            failures=$((failures + 1))
        fi
    done < <(grep -rHE '^\s*#\s*include\s*"' "$folder" --include='*.h' --include='*.cpp' || true)
done

if grep -rn '#include "app/' fuzz --include='*.cpp' --include='*.h'; then
    echo "a fuzz target includes a header of app/"
    failures=$((failures + 1))
fi

if grep -rnE '\.\./[A-Za-z_]+/[A-Za-z_]+\.(cpp|ui)' --include=CMakeLists.txt . ; then
    echo "a CMakeLists compiles another folder's files"
    failures=$((failures + 1))
fi
# The start-up benchmark's second baseline shows the window's form alone, built from its .ui.
if grep -rn 'AUTOUIC_SEARCH_PATHS' --include=CMakeLists.txt . |
    grep -v '^\./bench/CMakeLists\.txt:[0-9]*: *set_target_properties(bench_form_widgets '; then
    echo "a CMakeLists reaches into another folder's generated headers"
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures break(s) of the dependency rule"
    exit 1
fi
echo "dependency rule holds"
