# shellcheck shell=bash disable=SC2034 # what is set here is used by the tests that source it
# What the tests of the real program share: sourced by them and by the scripts they run in an X
# server (source "$SONORITE_PROGRAM_HELPERS" there), never run on its own. The copy under test is
# $work/copy/sonorite; the one started last has its id in $pid and in $work/pid, where the traps
# find it. post_message.py is importable from Python, and runnable as $smoke_dir/post_message.py.

# shellcheck source-path=SCRIPTDIR source=../support/helpers.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/helpers.sh"

smoke_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
SONORITE_PROGRAM_HELPERS=$smoke_dir/real_program.sh
export SONORITE_PROGRAM_HELPERS
if [[ ":${PYTHONPATH:-}:" != *":$smoke_dir:"* ]]; then
    export PYTHONPATH="$smoke_dir${PYTHONPATH:+:$PYTHONPATH}"
fi

# Makes the test's folder $work, with the trap that ends all the test started and removes it;
# skips unless the tools named are installed and port 6711 is free.
begin_program_test() { # tool...
    work=$(mktemp -d)
    trap end_program_test EXIT
    require_tools "$@"
    skip_if_port_taken
}

end_program_test() {
    end_group
    kill_program
    rm -rf "$work"
}

# Whether something on this machine listens on TCP 6711.
listening() {
    ss -ltn 'sport = :6711' | grep -q LISTEN
}

skip_if_port_taken() {
    if listening; then skip "port 6711 is taken by another program on this machine"; fi
}

# A fresh program folder, $work/copy, with a copy of the program given.
fresh_copy() { # program
    rm -rf "$work/copy"
    mkdir "$work/copy"
    cp "$1" "$work/copy/sonorite"
}

start_program() {
    "$work/copy/sonorite" &
    pid=$!
    echo "$pid" >"$work/pid"
}

# Kills the program started last if it still runs (for the traps).
kill_program() {
    kill -KILL "$(cat "$work/pid" 2>/dev/null)" 2>/dev/null || true
}

# Kills the program started last and waits for it.
kill_and_wait() {
    kill_program
    wait "$pid" 2>/dev/null || true
    rm -f "$work/pid"
}

# Waits up to 10 s for the program started last to end; its exit code in $code.
program_ended() {
    wait_exit 10 "$pid" || return 1
    rm -f "$work/pid"
}

program_running() {
    if process_ended "$pid"; then echo no; else echo yes; fi
}

listening_or_ended() {
    listening || process_ended "$pid"
}

# Waits up to $1 seconds for the program started last to listen on 6711; false sooner when it
# ends first.
wait_listening() { # seconds
    wait_for "$1" listening_or_ended || true
    listening
}

# The visible windows whose name matches, one a line.
visible() { # name pattern
    xdotool search --onlyvisible --name "$1" 2>/dev/null || true
}

# Whether at least that many visible windows have a matching name.
shown_at_least() { # name pattern, count
    [ "$(visible "$1" | wc -l)" -ge "$2" ]
}

window_or_end() { # name pattern
    window=$(visible "$1" | head -n 1)
    [ -n "$window" ] || process_ended "$pid"
}

# Prints the first visible window whose name matches, waiting up to $2 seconds (30 by default);
# false when none shows, sooner when the program started last ends first.
wait_window() { # name pattern [seconds]
    local window=""
    wait_for "${2:-30}" window_or_end "$1" || true
    [ -n "$window" ] && echo "$window"
}

# Runs $work/inside.sh (called with $work) in an X server of its own, within $1 seconds, and
# returns its exit code.
run_inside_x() { # seconds
    chmod +x "$work/inside.sh"
    XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work} \
        run_as_group "$1" "$smoke_dir/x_session.sh" "$work/inside.sh" "$work"
}
