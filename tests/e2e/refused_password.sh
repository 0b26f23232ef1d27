#!/usr/bin/env bash
# A wrong password: the refusal's message, no "Lost connection!" when the
# auction then drops the link, and the start-up dialog again.
source "$(dirname "$0")/harness.sh"

client_saw_drop() { grep -rqs "Disconnected from 198.18.0.1" "$XDG_STATE_HOME/ZARN"; }
boxes() { { xdotool search --onlyvisible --name "$MESSAGE_BOX" 2>/dev/null || true; } | wc -l; }

start_case lan
login wrong
wait_until 20 "refusal" log_has '"event": "login"' '"result": 2'
wait_window "$MESSAGE_BOX"
wait_until 10 "dropped link" log_has '"event": "drop", "node": "mezo"'
wait_until 10 "the client noticing the drop" client_saw_drop
[ "$(boxes)" -eq 1 ] || fail "a second message box opened after the drop"
keys_to "$MESSAGE_BOX" Return
wait_window "$STARTUP_DIALOG"
[ "$(boxes)" -eq 0 ] || fail "a message box came with the start-up dialog"
pass
