#!/usr/bin/env bash
# How long the Standalone takes to quit while idle: from the click on its window's close button
# (the moment the button is released) to the process's exit.
# Each run starts the app with an empty settings folder and no session bus, waits until its
# window shows and it has settled, asks it to close and times it. Prints each run, the fastest and
# the median beside the machine's load (a time taken while other work ran is read against it).
# The target: under 200 ms.
#
# Usage: scripts/measure-quit-time.sh [build folder] [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
app="$build_dir/halvo_core_artefacts/Release/Standalone/Pellucite Vivuzedude"
[[ -x "$app" ]] || { echo "no Standalone at $app (build the halvo_core_Standalone target)" >&2; exit 1; }

if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1200x24" "$0" "$build_dir" "$runs"
fi

# Clicks the close button of the window given by id (JUCE draws the title bar itself: the button
# sits at its right end), through the X server's test extension, as a user's click arrives.
click_close_button() {
    python3 - "$1" <<'PY'
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + [ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4
x.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x.XOpenDisplay(None)
window = int(sys.argv[1], 0)
root = ctypes.c_ulong(); gx = ctypes.c_int(); gy = ctypes.c_int()
width = ctypes.c_uint(); height = ctypes.c_uint(); border = ctypes.c_uint(); depth = ctypes.c_uint()
x.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(gx), ctypes.byref(gy), ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
left = ctypes.c_int(); top = ctypes.c_int(); child = ctypes.c_ulong()
x.XTranslateCoordinates(display, window, x.XDefaultRootWindow(display), 0, 0, ctypes.byref(left), ctypes.byref(top), ctypes.byref(child))
px, py = left.value + width.value - 12, top.value + 12
xtst.XTestFakeMotionEvent(display, -1, px, py, 0)
x.XFlush(display); time.sleep(0.2)
xtst.XTestFakeButtonEvent(display, 1, 1, 0)
x.XFlush(display); time.sleep(0.05)
xtst.XTestFakeButtonEvent(display, 1, 0, 0)
x.XFlush(display)
print(time.time_ns() // 1000000)  # the click is complete: the close request is made
PY
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

times=()
for (( run = 1; run <= runs; ++run )); do
    settings="$(mktemp -d)"
    XDG_CONFIG_HOME="$settings" DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/halvo-quit-time" "$app" >/dev/null 2>&1 &
    pid=$!

    window=""
    for (( i = 0; i < 200; ++i )); do
        sleep 0.1
        window="$(xwininfo -root -tree 2>/dev/null | awk '/"Pellucite Vivuzedude"/ { print $1; exit }')"
        [[ -n "$window" ]] && break
    done
    if [[ -z "$window" ]]; then
        kill "$pid" 2>/dev/null || true
        echo "run $run: no window appeared" >&2
        exit 1
    fi
    sleep 2 # let it settle: nothing of its start-up is in flight when the close comes

    start="$(click_close_button "$window")"
    wait "$pid" || true
    took=$(( $(now_ms) - start ))
    rm -rf "$settings"

    times+=("$took")
    echo "run $run: quit in $took ms"
done

sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "fastest ${sorted[0]} ms, median ${sorted[$(( ${#sorted[@]} / 2 ))]} ms over $runs runs (target: under 200 ms);" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
