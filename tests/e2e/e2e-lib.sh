# Helpers for the end-to-end scripts: a temporary program folder and waiting for windows.
# Sourced by the scripts; they run under with-xvfb.sh, which has set DISPLAY.

# make_program_folder BIN_DIR: copies the programs into a new temporary folder, echoes its path.
make_program_folder() {
    local dir
    dir=$(mktemp -d)
    cp "$1"/pelnova210 "$dir"/
    [ -x "$1"/pelnova-dialer ] && cp "$1"/pelnova-dialer "$dir"/
    [ -f "$1"/PELNOVA210HELP.hlp ] && cp "$1"/PELNOVA210HELP.hlp "$dir"/
    echo "$dir"
}

# wait_window NAME [SECONDS]: echoes the id of the first visible window titled exactly NAME.
wait_window() {
    local name=$1 seconds=${2:-20} id
    for _ in $(seq $((seconds * 10))); do
        id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    echo "no window titled $name" >&2
    return 1
}

# press WINDOW KEYS...: gives the window the keyboard focus, then types the keys into it.
press() {
    local id=$1
    shift
    xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id"
    sleep 0.2
    xdotool key --delay 60 "$@"
}

# wait_exit PID [SECONDS]: waits for the process (a child of this shell: not in a subshell) to
# end and sets exit_code to its exit status.
wait_exit() {
    local pid=$1 seconds=${2:-20}
    for _ in $(seq $((seconds * 10))); do
        if ! kill -0 "$pid" 2>/dev/null; then
            exit_code=0
            wait "$pid" || exit_code=$?
            return 0
        fi
        sleep 0.1
    done
    kill "$pid" 2>/dev/null
    echo "process $pid did not end" >&2
    return 1
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

option_lines() {
    printf ' 1800 \r\n 3000 \r\n 2700 \r\n 4200 \r\n 2400 \r\n 4500 \r\n 2400 \r\n 3300 \r\n 2700 \r\n 4200 \r\n 2700 \r\n 5100 \r\nUSEDIAL\r\n'
}
