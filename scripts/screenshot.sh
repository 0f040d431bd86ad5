#!/usr/bin/env bash
# Takes docs/screenshot.png: the real program under Xvfb with a short session in its log.
# The other players' lines are posted to it over loopback as any peer would send them.
#
#   scripts/screenshot.sh --html   takes docs/html-log.png instead: the same session with the
#                                  speakers' colours on, the window beside its log saved as HTML
#                                  ("ファイル → ログ保存") and opened in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
html=0
[ "${1:-}" = "--html" ] && html=1
program=${SONORITE_PROGRAM:-build/sonorite}
[ -x "$program" ] || { cmake --preset default >/dev/null && cmake --build --preset default --target sonorite; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/sonorite"
printf '[Font]\r\nSize=11\r\n' > "$work/set.ini"
if [ "$html" -eq 1 ]; then
    command -v chromium >/dev/null || { echo "chromium is needed (scripts/install-deps.sh)"; exit 1; }
    printf '[Text]\r\nUseRT=1\r\nLogFormat=HTML\r\nSpeakerColors=1\r\n' >> "$work/set.ini"
fi
printf 'たろう\r\nはなこ\r\nGM\r\n' | iconv -f UTF-8 -t CP932 > "$work/name.txt"

cat > "$work/session.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1
out=$2
html=$3
"$work/sonorite" &
program=$!
# A step that fails ends this script; the program goes with it.
trap 'kill -KILL "$program" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
    ss -ltn 'sport = :6711' | grep -q LISTEN && break
    sleep 0.1
done
sleep 0.5
window=$(xdotool search --onlyvisible --name '^ソノリテ$' | head -n 1)
python3 - <<'PY'
import time
from post_message import post as post_now
def post(sender, text):
    post_now(sender, text)
    time.sleep(0.05)
post("GM", "今夜の舞台は港町。霧が深い。")
post("2", "\u3000鐘が三つ鳴った。")
post("たろう", "とりあえず酒場に入ります")
post("1", "(2D6+1>=7) ＞ 8[3,5]+1 ＞ 9 ＞ 成功 交渉（たろう）")
post("はなこ", "聞き耳を立てます")
post("1", "3と5、合計8（はなこ）")
post("3", "奥の席の男が怪しい（GM）")
post("たろう", "了解、目を離さない")
PY
sleep 0.5
import -window "$window" "$out"
if [ "$html" -eq 1 ]; then
    # "ファイル" is the menu bar's first item; "ログ保存" its first entry; then the box's OK.
    xdotool mousemove --window "$window" 24 10 click 1
    sleep 0.5
    xdotool key Down Return
    sleep 1
    xdotool key Return
    sleep 0.5
fi
kill "$program"
INNER
chmod +x "$work/session.sh"
shot=$PWD/docs/screenshot.png
[ "$html" -eq 1 ] && shot=$work/window.png
run=(env XDG_RUNTIME_DIR="$work" PYTHONPATH="$PWD/tests/smoke" xvfb-run -a -s "-screen 0 800x600x24" "$work/session.sh" "$work"
     "$shot" "$html")
if [ "$(id -u)" -eq 0 ] && command -v ip >/dev/null; then
    # A host of its own as a player's Debian machine has it: the host name maps to 127.0.1.1,
    # and a LAN interface with the default route, so the own address shown is a LAN address
    # (and not this machine's).
    ns="sonorite-shot-$$"
    trap 'ip netns del "$ns" 2>/dev/null; rm -rf "/etc/netns/$ns" "$work"' EXIT
    ip netns add "$ns"
    mkdir -p "/etc/netns/$ns"
    printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" > "/etc/netns/$ns/hosts"
    ip -n "$ns" link set lo up
    ip -n "$ns" link add lan0 type veth peer name wire0
    ip -n "$ns" addr add 192.168.1.23/24 dev lan0
    ip -n "$ns" link set wire0 up
    ip -n "$ns" link set lan0 up
    ip -n "$ns" route add default via 192.168.1.1 dev lan0
    ip netns exec "$ns" "${run[@]}"
else
    "${run[@]}"
fi
if [ "$html" -eq 1 ]; then
    page=$(ls "$work"/*.html | head -n 1)
    size=$(identify -format '%w,%h' "$shot")
    mkdir "$work/profile"
    timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --hide-scrollbars --user-data-dir="$work/profile" --window-size="$size" \
        --screenshot="$work/page.png" "file://$page" 2>/dev/null
    convert "$shot" -size 12x1 xc:white "$work/page.png" -background white -gravity north \
        +append docs/html-log.png
    echo "wrote docs/html-log.png"
    exit 0
fi
echo "wrote docs/screenshot.png"
