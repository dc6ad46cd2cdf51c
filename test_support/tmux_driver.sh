# The tmux checks' driver, sourced by each of them: waiting, reading and typing
# into the pane of $session (a session name, or 0 for the first window) on the
# script's own tmux server (tm, defined by the script before it sources this).

# wait_for TEST [TENTHS]: up to TENTHS tenths of a second (default 50) for the
# shell test to hold.
wait_for() {
  n=0
  while ! eval "$1"; do
    n=$((n + 1))
    [ $n -ge "${2:-50}" ] && return 1
    sleep 0.1
  done
}
# wait_for_text TEXT [TENTHS]: the same for TEXT to show in the pane.
wait_for_text() {
  wanted_text=$1
  wait_for 'pane_has "$wanted_text"' "${2:-50}"
}
pane() { tm capture-pane -p -t "$session"; }
pane_has() { pane | grep -qF -- "$1"; }
row() { pane | sed -n "$1p"; }
row_has() { row "$1" | grep -qF -- "$2"; }
keys() { tm send-keys -t "$session" "$@"; }
