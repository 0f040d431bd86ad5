#!/usr/bin/env bash
# The folders depend one way: util <- transport, text <- the feature libraries (dice, chat,
# settings, logfile, journal, address, router) <- gui <- app. Checks every include of our own
# headers in the library folders against that rule ("..." and <...> alike), that every library
# folder is listed here, that no test or fuzz target of a library includes a header of app/, that
# only gui/ and app/ link the widgets, and that no CMakeLists compiles another folder's files.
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
# Folders with a CMakeLists that are not libraries.
not_libraries=" bench fuzz packaging tests "

failures=0
broken() {
    echo "$*"
    failures=$((failures + 1))
}

# A new library folder is checked only once it has its line above.
for list in */CMakeLists.txt; do
    folder=${list%%/*}
    if [[ -z ${allowed[$folder]+listed} && $not_libraries != *" $folder "* ]]; then
        broken "$folder/ has a CMakeLists but no line in $0"
    fi
done

# Prints file:"header or file:<header for every include of the files under the folders given.
includes() { # folder...
    grep -rHE '^\s*#\s*include\s*["<]' "$@" --include='*.h' --include='*.cpp' |
        sed -E 's/^([^:]*):\s*#\s*include\s*(["<])([^">]+)[">].*/\1:\2\3/' || true
}

for folder in "${!allowed[@]}"; do
    [ -d "$folder" ] || continue
    while IFS=: read -r file header; do
        quoted=${header:0:1}
        header=${header:1}
        case "$header" in
        ui_*) continue ;;
        */*) from=${header%%/*} ;;
        *)
            # A bare name in quotes is ours and must name its folder; in <> it is a system header.
            [ "$quoted" = '<' ] || broken "$file: \"$header\" does not name its folder"
            continue
            ;;
        esac
        # <QtCore/QString> and the like are not ours.
        [[ -n ${allowed[$from]+ours} ]] || [ -d "$from" ] || continue
        if [[ " ${allowed[$folder]} " != *" $from "* ]]; then
            broken "$file: $folder/ may not include $header"
        fi
    done < <(includes "$folder")
done

# Nothing but app/ includes app/: the fuzz targets and the tests of the libraries neither.
mirrors=(fuzz)
for folder in "${!allowed[@]}"; do
    if [[ $folder != app && -d tests/$folder ]]; then mirrors+=("tests/$folder"); fi
done
while IFS=: read -r file header; do
    header=${header:1}
    if [[ $header == app/* ]]; then
        broken "$file: a fuzz target or a library's test may not include $header"
    fi
done < <(includes "${mirrors[@]}")

# Widgets belong to gui/ and app/: no library below them links Qt Widgets (a header of it would
# then not compile there either).
for folder in "${!allowed[@]}"; do
    case "$folder" in gui | app) continue ;; esac
    if grep -qw 'Qt6::Widgets' "$folder/CMakeLists.txt" 2>/dev/null; then
        broken "$folder/CMakeLists.txt: only gui/ and app/ may link Qt6::Widgets"
    fi
done

# Sources reached outside the CMakeLists' own folder: through ../ or from the top of the tree.
while IFS= read -r line; do
    broken "$line: a CMakeLists compiles another folder's files"
done < <(grep -rnE '(\.\./|\$\{(PROJECT|CMAKE)_SOURCE_DIR\}/)[^ )"]*\.(c|cc|cpp|h|ui)\b' \
    --include=CMakeLists.txt . || true)
if grep -rn 'AUTOUIC_SEARCH_PATHS' --include=CMakeLists.txt .; then
    broken "a CMakeLists reaches into another folder's generated headers"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures break(s) of the dependency rule"
    exit 1
fi
echo "dependency rule holds"
