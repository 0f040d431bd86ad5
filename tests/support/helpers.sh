# shellcheck shell=bash
# What the test scripts share: sourced by them, never run on its own. A script that writes another
# script to run (in an X server, say) has that one source "$SONORITE_TEST_HELPERS".

SONORITE_TEST_HELPERS="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/helpers.sh"
export SONORITE_TEST_HELPERS

# The process group run_as_group started, while it runs; end_group kills it.
group=""

fail() {
    echo "FAIL: $*"
    exit 1
}

skip() {
    echo "SKIP: $*"
    exit 77
}

require_tools() { # tool...
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local limit=$1
    shift
    local deadline=$(($(date +%s) + limit))
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

process_ended() { # pid
    ! kill -0 "$1" 2>/dev/null
}

# Waits up to $1 seconds for the child process $2 to end and puts its exit code in $code; false
# when it still runs.
wait_exit() { # seconds pid
    wait_for "$1" process_ended "$2" || return 1
    code=0
    wait "$2" || code=$?
}

# Ends the processes given (empty ids are passed over): asked to end, killed after two seconds.
end_processes() { # pid...
    local pid
    for pid in "$@"; do
        if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; fi
    done
    for pid in "$@"; do
        if [ -n "$pid" ]; then
            wait_for 2 process_ended "$pid" || kill -KILL "$pid" 2>/dev/null || true
        fi
    done
}

# Runs the command in a process group of its own ($group), so that the caller's trap can kill all
# it started with end_group, and waits up to $1 seconds for it. Returns the command's exit code.
# What the command left running when it ended (a daemon it started) is killed then.
run_as_group() { # seconds command...
    local limit=$1
    shift
    setsid "$@" &
    group=$!
    wait_exit "$limit" "$group" || {
        echo "FAIL: the check did not end within $limit s"
        return 1
    }
    end_group
    group=""
    return "$code"
}

end_group() {
    if [ -n "$group" ]; then kill -KILL -- "-$group" 2>/dev/null || true; fi
}
