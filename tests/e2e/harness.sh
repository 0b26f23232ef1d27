# The end-to-end harness, sourced by each case: the real program under Xvfb,
# driven with xdotool, against `volm3 auction`. The client runs in a private
# network namespace, the auction in a second one; a veth pair joins them
# (198.18.0.2 the client; the auction's Mezo server and audio gateway on .1,
# its gateway on .3, its clocks on .4 and .5) with the multicast route on it,
# so both sides may use the same port numbers. Each peer has an address of its
# own, as the client tells peers apart by address. Every wait has a
# deadline; nothing sleeps for a fixed time.
#
# Needs root (network namespaces; exit 77, skipped, without). VOLM3_BIN names
# the folder with volm3, tidelravor and the communication engine library. A
# failing case keeps its folder (logs, screenshots); E2E_KEEP=1 keeps every one.
#
#   VOLM3_BIN=build/bin bash tests/e2e/clock_run_lan.sh

set -euo pipefail
export QT_QPA_PLATFORM=xcb

: "${VOLM3_BIN:?VOLM3_BIN must name the folder of the built programs}"
E2E_CASE="$(basename "$0" .sh)"

# The case itself runs in the client's network namespace, as the first
# process of a process namespace of its own: whatever way it ends, every
# process it started ends with it.
if [ -z "${E2E_NETNS:-}" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "$E2E_CASE: skipped, network namespaces need root"
    exit 77
  fi
  exec env E2E_NETNS=1 unshare --net --pid --fork --kill-child --mount-proc bash "$0" "$@"
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/e2e-$E2E_CASE.XXXXXX")"
LOG="$WORK/auction.log"
CLIENT_PID=""
AUCTION_NS=""
E2E_PIDS=()
E2E_PASSED=0

say() { printf '[%s %s] %s\n' "$E2E_CASE" "$(date +%H:%M:%S)" "$*"; }

e2e_cleanup() {
  local pid
  exec 7>&- 2>/dev/null || true
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$E2E_PASSED" -eq 1 ] && [ -z "${E2E_KEEP:-}" ]; then
    rm -rf "$WORK"
  else
    say "kept $WORK"
  fi
}
trap e2e_cleanup EXIT

fail() {
  say "FAIL: $*"
  screenshot failure || true
  if [ -f "$LOG" ]; then
    say "last lines of the auction log:"
    tail -n 25 "$LOG" | cut -c1-300
  fi
  exit 1
}

pass() {
  E2E_PASSED=1
  say "PASS"
  exit 0
}

# wait_until SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_until() {
  local limit="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no $what within ${limit}s"
    sleep 0.1
  done
}

# log_lines TEXT...: the auction log lines that hold every TEXT.
log_lines() { log_filter "$@" <"$LOG"; }
# log_filter TEXT...: the lines of stdin that hold every TEXT.
log_filter() {
  if [ "$#" -eq 0 ]; then
    cat
  else
    { grep -F -- "$1" || true; } | log_filter "${@:2}"
  fi
}
log_count() { log_lines "$@" | wc -l; }
log_has() { [ "$(log_count "$@")" -ge 1 ]; }
log_has_n() {
  local n="$1"
  shift
  [ "$(log_count "$@")" -ge "$n" ]
}
log_last() { log_lines "$@" | tail -n1; }
# json_number LINE KEY: the number of "KEY": N in a log line.
json_number() { sed -n "s/.*\"$2\": \\(-\\{0,1\\}[0-9]*\\).*/\\1/p" <<<"$1"; }

# --- network -----------------------------------------------------------------

setup_network() {
  ip link set lo up
  unshare -n sleep infinity &
  AUCTION_NS="$!"
  E2E_PIDS+=("$AUCTION_NS")
  wait_until 10 "auction namespace" auction_ns_ready
  ip link add e2e-client type veth peer name e2e-auction netns "$AUCTION_NS"
  ip addr add 198.18.0.2/24 dev e2e-client
  ip link set e2e-client up
  ip route add 224.0.0.0/4 dev e2e-client
  in_auction_ns sh -c 'ip link set lo up &&
    ip addr add 198.18.0.1/24 dev e2e-auction &&
    ip addr add 198.18.0.3/24 dev e2e-auction &&
    ip addr add 198.18.0.4/24 dev e2e-auction &&
    ip addr add 198.18.0.5/24 dev e2e-auction &&
    ip link set e2e-auction up &&
    ip route add 224.0.0.0/4 dev e2e-auction'
}

auction_ns_ready() {
  [ "$(readlink "/proc/$AUCTION_NS/ns/net")" != "$(readlink "/proc/$$/ns/net")" ]
}

in_auction_ns() { nsenter -t "$AUCTION_NS" -n "$@"; }

# --- the auction ---------------------------------------------------------------

# auction_config MODE [WORK_VERSION]: the case's auction. Clock 1 has three
# lots: the first without a rival, the second won by buyer 204 unless someone
# buys above 20.00, the third without a rival; clock 2 only shows its offer.
auction_config() {
  local mode="$1" work="${2:-0}"
  cat >"$WORK/auction.json" <<JSON
{
  "mode": "$mode",
  "mezo": { "networkId": "0101VE01", "address": "198.18.0.1", "port": 8003 },
  "multicastMask": "239.192.7.",
  "adminMulticastGroup": "239.192.7.100",
  "versions": { "current": 0, "work": $work, "updateUrl": "http://198.18.0.1/tidelravor-update" },
  "gateway": { "address": "198.18.0.3", "port": 8003 },
  "audioGateway": { "clusterId": "AUDIO01", "local": { "address": "198.18.0.1", "port": 8010 },
                    "public": { "address": "198.18.0.1", "port": 8010 }, "voice": "en",
                    "copy": "$WORK/streamed.wav" },
  "heartbeat": { "good": 100, "average": 300, "bad": 1000 },
  "speeds": { "upMs": 50, "downMs": 100, "setBackSteps": 10, "priceChangeMs": 500,
              "agreementWindowMs": 2500, "pauseMs": 3000 },
  "competitors": { "chance": 0 },
  "buyers": [ { "clusterId": "12345678", "password": "demo", "buyerNumber": 101,
                "limit": 80, "clock": 1 } ],
  "clocks": [
    { "number": 1, "clusterId": "KLOCK01", "address": "198.18.0.4", "auctionName": "Nord",
      "catalogue": [
        { "species": "Cod", "vessel": "GG 215 Ellinor", "size": "2", "weightKg": 30, "boxes": 12,
          "startPrice": 4000, "minimumPrice": 500, "currencyCode": 10, "setBack": true },
        { "species": "Haddock", "vessel": "SD 402 Havstena", "size": "3", "weightKg": 30,
          "boxes": 8, "startPrice": 2500, "minimumPrice": 500, "currencyCode": 10,
          "setBack": false, "competitor": { "buyerNumber": 204, "price": 2000 } },
        { "species": "Plaice", "vessel": "GG 118 Vingaskar", "size": "1", "weightKg": 25,
          "boxes": 15, "startPrice": 2800, "minimumPrice": 500, "currencyCode": 10,
          "setBack": true } ] },
    { "number": 2, "clusterId": "KLOCK02", "address": "198.18.0.5", "auctionName": "Syd",
      "catalogue": [
        { "species": "Mackerel", "vessel": "LL 265 Nordsjon", "size": "2", "weightKg": 30,
          "boxes": 18, "startPrice": 1600, "minimumPrice": 500 } ] } ]
}
JSON
}

start_auction() {
  mkfifo "$WORK/control"
  exec 7<>"$WORK/control"
  : >"$LOG"
  # nsenter itself becomes the auction, so that its id is the auction's.
  nsenter -t "$AUCTION_NS" -n "$VOLM3_BIN/volm3" auction --config "$WORK/auction.json" \
    --log "$LOG" <"$WORK/control" >/dev/null 2>"$WORK/auction.err" &
  E2E_PIDS+=("$!")
  wait_until 20 "auction ready" log_has '"event": "ready"'
}

auction_command() { echo "$*" >&7; }

# --- the client ----------------------------------------------------------------

start_display() {
  # Only the abstract socket, which is private to this network namespace.
  Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp -nolisten unix 5>"$WORK/display" 2>"$WORK/xvfb.log" &
  E2E_PIDS+=("$!")
  wait_until 20 "display" test -s "$WORK/display"
  export DISPLAY=":$(head -n1 "$WORK/display")"
  wait_until 20 "display answering" display_answers
}

display_answers() { xdotool getdisplaygeometry >/dev/null 2>&1; }

# The client's private settings, protocol log, audio devices and browser.
prepare_client() {
  export XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$WORK/bin"
  "$VOLM3_BIN/volm3" auction --config "$WORK/auction.json" --client-settings \
    --transactions "$WORK/Transactie.txt"
  # What the client plays lands in played.raw; it records from nowhere.
  cat >"$WORK/asound.conf" <<CONF
pcm.null { type null }
pcm.e2e_out { type file slave.pcm "null" file "$WORK/played.raw" format "raw" }
CONF
  export ALSA_CONFIG_PATH="$WORK/asound.conf" ZARN_WAVE_OUT=e2e_out ZARN_WAVE_IN=e2e_no_input
  # The new-version address is noted, never opened.
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened-urls"\n' "$WORK" >"$WORK/bin/xdg-open"
  chmod +x "$WORK/bin/xdg-open"
  export PATH="$WORK/bin:$PATH" BROWSER="$WORK/bin/xdg-open"
}

start_client() {
  "$VOLM3_BIN/tidelravor" VOLM3LOG >"$WORK/client.out" 2>&1 &
  CLIENT_PID="$!"
  E2E_PIDS+=("$CLIENT_PID")
}

client_running() { kill -0 "$CLIENT_PID" 2>/dev/null; }

# The id of the visible window whose title matches REGEX, if any.
window() { { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; } | head -n1; }
has_window() { [ -n "$(window "$1")" ]; }
no_window() { [ -z "$(window "$1")" ]; }
wait_window() { wait_until "${2:-30}" "window '$1'" has_window "$1"; }

# keys_to REGEX KEY...: focuses the window and presses the keys.
keys_to() {
  local id
  id="$(window "$1")"
  [ -n "$id" ] || fail "no window '$1' for keys"
  shift
  xdotool windowfocus --sync "$id" key --delay 50 "$@"
}

type_to() {
  local id
  id="$(window "$1")"
  [ -n "$id" ] || fail "no window '$1' to type into"
  xdotool windowfocus --sync "$id" type --delay 50 "$2"
}

MAIN_WINDOW='^Fiskauktion  -  Tidel Ravor'
STARTUP_DIALOG='^Configuration$'
MESSAGE_BOX='^(Information|Warning|Tidel Ravor|Confirm)$'

login() {
  wait_window "$STARTUP_DIALOG"
  type_to "$STARTUP_DIALOG" "$1"
  keys_to "$STARTUP_DIALOG" Return
}

screenshot() { import -window root "$WORK/$1.png" 2>/dev/null; }

# The whole set-up of a case: network, auction, display, client.
start_case() {
  setup_network
  auction_config "$@"
  start_auction
  start_display
  prepare_client
  start_client
}

# Logged in and following clock 1: the clock's first lot has started.
login_and_follow() {
  login demo
  wait_until 20 "login" log_has '"event": "login"' '"result": 0'
  wait_until 30 "first lot" log_has '"event": "lot"' '"clock": 1' '"lot": 1'
}
