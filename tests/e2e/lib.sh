# Helpers of the end-to-end tests: a private X server, the program's window, screenshots of the field,
# and waiting for a condition with a limit (never a fixed sleep). Sourced; needs $work (a temporary
# folder of the test's own) and $program.

# fail MESSAGE: ends the test, showing what the program (where its output went to $work/program.log)
# and the X server said last.
fail() {
  echo "FAIL: $*"
  [ -s "$work/program.log" ] && { echo "== the program said:"; tail -40 "$work/program.log"; }
  [ -s "$work/x.log" ] && { echo "== the X server said:"; tail -20 "$work/x.log"; }
  exit 1
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after SECONDS.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

xpid= apid=
stop_all() {
  [ -n "$apid" ] && kill "$apid" 2>/dev/null && wait "$apid" 2>/dev/null
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
  apid= xpid=
  return 0
}

# start_x WxH: a new X server on a display number it picks itself. -noreset: by default the server
# resets whenever its last client leaves, and a client that connects during the reset is dropped ("could
# not connect to display"); before the program starts, short-lived clients (xdotool, dbus-launch, the
# accessibility bus launcher) come and go.
start_x() {
  : >"$work/display"
  Xvfb -displayfd 3 -noreset -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >"$work/x.log" 2>&1 & xpid=$!
  wait_for 20 test -s "$work/display" || fail "no X server"
  export DISPLAY=:$(head -1 "$work/display")
  wait_for 20 xdotool getmouselocation >/dev/null 2>&1 || fail "the X server on $DISPLAY takes no clients"
}

start_program() {  # start_program HOME [ARGS...]: the window, its id in $win, geometry in X, Y, WIDTH, HEIGHT
  export QT_QPA_PLATFORM=xcb HOME=$1 XDG_CONFIG_HOME=$1/.config
  shift
  mkdir -p "$HOME"
  "$program" "$@" & apid=$!
  win=$(timeout 30 xdotool search --sync --pid "$apid" --name "Veltrane - Mirelfa 1.1" | head -1) || true
  [ -n "$win" ] || fail "no window"
  # The window is placed and sized once it is mapped: wait until its geometry stays put.
  local last="" now
  for _ in $(seq 50); do
    now=$(xdotool getwindowgeometry --shell "$win" | tr '\n' ' ')
    [ "$now" = "$last" ] && break
    last=$now; sleep 0.2
  done
  eval "$(xdotool getwindowgeometry --shell "$win")"
  PANEL=$(((220 * WIDTH + 1219) / 1220))
}

# The field's part of the screen now, and whether it differs from a picture taken before.
field_crop() { import -window root -crop "$((WIDTH - PANEL))x$HEIGHT+$((X + PANEL))+$Y" +repage "$1" 2>/dev/null; }
differs() { [ "$(compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1)" != 0 ]; }
field_changed_from() { field_crop "$work/now.png"; differs "$1" "$work/now.png"; }
# The field has stopped changing: two pictures half a second apart are the same.
field_still() {
  field_crop "$work/still-a.png"; sleep 0.5; field_crop "$work/still-b.png"
  ! differs "$work/still-a.png" "$work/still-b.png"
}
# A part of the window (design coordinates) now, and whether it differs from before.
part_crop() {  # part_crop OUT LEFT TOP WIDTH HEIGHT
  import -window root -crop "$(($4 * WIDTH / 1220))x$(($5 * HEIGHT / 1000))+$((X + $2 * WIDTH / 1220))+$((Y + $3 * HEIGHT / 1000))" +repage "$1" 2>/dev/null
}

# A design point of the window (1220 x 1000) as a screen point at the window's scale.
click_design() { xdotool mousemove $((X + ($1 * WIDTH + 610) / 1220)) $((Y + ($2 * HEIGHT + 500) / 1000)) click 1; }

exited() { ! kill -0 "$apid" 2>/dev/null; }
exit_status() {  # waits for the program's end; its status is this function's
  wait_for 30 exited || fail "the program did not end"
  local status=0
  wait "$apid" || status=$?
  apid=
  return $status
}
