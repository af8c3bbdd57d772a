# Helpers for the end-to-end scripts: a temporary program folder and waiting for windows.
# Sourced by the scripts; they run under with-xvfb.sh, which has set DISPLAY.

# make_program_folder BIN_DIR: copies the programs into a new temporary folder, echoes its path. The
# dialer there is the tests' recording one.
make_program_folder() {
    local dir
    dir=$(mktemp -d)
    cp "$1"/pelnova210 "$dir"/
    [ -x "$1"/recording-dialer ] && cp "$1"/recording-dialer "$dir"/pelnova-dialer
    [ -f "$1"/PELNOVA210HELP.hlp ] && cp "$1"/PELNOVA210HELP.hlp "$dir"/
    echo "$dir"
}

# wait_window NAME [SECONDS]: echoes the id of the first visible window titled exactly NAME.
wait_window() {
    local name=$1 seconds=${2:-60} id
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
    local pid=$1 seconds=${2:-60}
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

# wait_gone WINDOW [SECONDS]: waits until the window is no longer visible.
wait_gone() {
    local id=$1 seconds=${2:-60}
    for _ in $(seq $((seconds * 10))); do
        xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$id" || return 0
        sleep 0.1
    done
    echo "window $id still visible" >&2
    return 1
}

# wait_file_holds FILE BYTES [SECONDS]: waits until FILE contains BYTES (a save done by a
# program that goes on running).
wait_file_holds() {
    local file=$1 bytes=$2 seconds=${3:-60}
    for _ in $(seq $((seconds * 10))); do
        grep -qF -- "$bytes" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

option_lines() {
    printf ' 1800 \r\n 3000 \r\n 2700 \r\n 4200 \r\n 2400 \r\n 4500 \r\n 2400 \r\n 3300 \r\n 2700 \r\n 4200 \r\n 2700 \r\n 5100 \r\nUSEDIAL\r\n'
}

# wait_new_window NAME OLD_ID [SECONDS]: like wait_window, for a window other than OLD_ID (the
# next box of the same title).
wait_new_window() {
    local name=$1 old=$2 seconds=${3:-60} id
    for _ in $(seq $((seconds * 10))); do
        id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | grep -vx "$old" | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    echo "no new window titled $name" >&2
    return 1
}

# wait_window_of PID NAME [SECONDS]: like wait_window, for a window of that process.
wait_window_of() {
    local pid=$1 name=$2 seconds=${3:-60} id
    for _ in $(seq $((seconds * 10))); do
        id=$(xdotool search --all --onlyvisible --pid "$pid" --name "^${name}\$" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    echo "no window titled $name of process $pid" >&2
    return 1
}

# register_entry MAIN TYPER NAME READING NUMBER: registers one entry through the register dialog
# of the main window MAIN (typing with TYPER) and closes the dialog.
register_entry() {
    local main=$1 typer=$2 dialog box
    press "$main" ctrl+Insert
    dialog=$(wait_new_window "リストに登録" none) || fail "no register dialog"
    sleep 1
    xdotool windowfocus --sync "$dialog"
    sleep 0.3
    "$typer" "$3"
    xdotool key Return
    "$typer" "$4"
    xdotool key Return
    "$typer" "$5"
    xdotool key Return
    sleep 0.2
    xdotool key Return
    box=$(wait_window "登録の確認") || fail "no confirmation for $3"
    press "$box" Return
    sleep 0.3
    press "$dialog" Escape
    sleep 0.5
}

# empty_book_folder BIN_DIR: a program folder (see make_program_folder) with an empty book of
# 100 entries and the settings file; echoes its path.
empty_book_folder() {
    local dir
    dir=$(make_program_folder "$1")
    printf 'PELNOVA210\r\n 100 \r\n 0 \r\n' >"$dir/pelnova210.dat"
    option_lines >"$dir/OPTION.dat"
    echo "$dir"
}

# save_and_quit MAIN PID: saves with Ctrl+S, answers the confirmation and ends the program
# (a child of this shell) with Ctrl+Q.
save_and_quit() {
    local box
    press "$1" ctrl+s
    box=$(wait_window "保存の確認") || fail "no save confirmation"
    press "$box" Return
    sleep 0.3
    press "$1" ctrl+q
    wait_exit "$2" || fail "did not end"
}
