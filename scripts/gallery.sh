#!/usr/bin/env bash
# Captures every screen of the game in a window (each through the driver's
# commands, --script without --headless, and its `shot`) at three sizes into
# docs/gallery/SIZE/, every car of the garage into docs/gallery/cars/, and
# tiles them all into one sheet, docs/gallery.png.
#   scripts/gallery.sh [GAME-BINARY] [OUTPUT-DIR]
# Needs xvfb-run (Debian: xvfb xauth) and ImageMagick's montage (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
game="${1:-build/quorvel}"
out="${2:-docs}"
for tool in xvfb-run montage; do
  command -v "$tool" >/dev/null || { echo "gallery: $tool is missing" >&2; exit 1; }
done
[ -x "$game" ] || { echo "gallery: no game binary at $game (build it first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The menu: splash, the reward calendar a new player sees, the pages, the
# garage with several cars and paints, the share notice, the ad overlay; with
# the desktop's house ads and share notice from the start, as play in the
# window has them.
menu_script() {
  cat <<QVS
desktop
load splash
seconds 0.8
shot $1/01-splash.png
seconds 1.6
shot $1/02-calendar.png
press @CloseWindowButton
seconds 0.8
shot $1/03-menu.png
press @Mode1Button
seconds 0.8
shot $1/04-levels.png
press @BackButton
seconds 0.3
press @GarageButton
seconds 1.2
shot $1/05-garage-car1.png
press @Paint3
seconds 0.6
shot $1/06-garage-car1-paint.png
press @NextButton
seconds 1.0
shot $1/07-garage-car2.png
press @NextButton
press @NextButton
press @NextButton
seconds 1.0
shot $1/08-garage-car5.png
load MainMenu
seconds 0.5
press @CloseWindowButton
press @SettingsButton
seconds 0.8
shot $1/09-settings.png
load MainMenu
seconds 0.5
press @CloseWindowButton
press @ShareButton
seconds 0.6
shot $1/10-share.png
seconds 6
press @VideoButton
seconds 1.5
shot $1/11-ad-overlay.png
QVS
}

# A level of one mode: each camera view, the touch controls, a hit, every panel.
level_script() {
  local dir="$1" m="$2" l="$3"
  cat <<QVS
load MainMenu
set MainMenu::_current_mode $m
set MainMenu::_current_level $l
load GamePlay
seconds 2.5
shot $dir/m$m-1-chase-touch-controls.png
press @CameraButton
seconds 1.2
shot $dir/m$m-2-high-chase.png
press @CameraButton
seconds 1.2
shot $dir/m$m-3-far.png
press @CameraButton
press @ViewButton
seconds 1.0
shot $dir/m$m-4-bonnet.png
press @ViewButton
seconds 0.5
call GameManager._accelerate true
seconds 1.2
call GameManager._accelerate false
call GameManager.ChanceDeducted
seconds 0.3
shot $dir/m$m-5-hit.png
press @PauseButton
seconds 0.4
shot $dir/m$m-6-pause.png
press @ResumeButton
seconds 0.3
call GameManager.Complete
seconds 4
shot $dir/m$m-7-complete.png
load GamePlay
seconds 1
call GameManager.Fail
seconds 3.5
shot $dir/m$m-8-fail.png
load GamePlay
seconds 1
call GameManager.rateUs
seconds 0.8
shot $dir/m$m-9-rate-us.png
QVS
}

# The garage's line-up: every car in turn, as the Next button shows them.
cars_script() {
  echo "desktop"
  echo "load MainMenu"
  echo "seconds 0.5"
  echo "press @CloseWindowButton"
  echo "press @GarageButton"
  echo "seconds 1.2"
  for car in $(seq -w 1 15); do
    [ "$car" = 01 ] || { echo "press @NextButton"; echo "seconds 1.0"; }
    echo "shot $1/car$car.png"
  done
}

capture() {  # SIZE NAME SCRIPT-FILE [ARGS...]
  local size="$1" name="$2" script="$3"
  shift 3
  xvfb-run -a -s '-screen 0 1920x1920x24' "$game" --data-dir "$work/data-$size-$name" --content content \
    --size "$size" --script "$script" "$@" >"$work/$size-$name.txt" 2>"$work/$size-$name.err" ||
    { cat "$work/$size-$name.txt" "$work/$size-$name.err" >&2; echo "gallery: $name at $size failed" >&2; exit 1; }
}

sizes=(1280x720 1280x576 720x1280)
tiles=()
rm -rf "$out/gallery/cars"
mkdir -p "$out/gallery/cars"
cars_script "$out/gallery/cars" >"$work/cars.qvs"
capture 1280x720 cars "$work/cars.qvs" &
cars_pid=$!
for size in "${sizes[@]}"; do
  dir="$out/gallery/$size"
  rm -rf "$dir"
  mkdir -p "$dir"
  menu_script "$dir" >"$work/menu-$size.qvs"
  level_script "$dir" 1 5 >"$work/m1-$size.qvs"
  level_script "$dir" 2 8 >"$work/m2-$size.qvs"
  # The three runs of a size at once: each waits on the software renderer
  # for part of its time.
  pids=()
  capture "$size" menu "$work/menu-$size.qvs" & pids+=($!)
  capture "$size" m1 "$work/m1-$size.qvs" & pids+=($!)
  capture "$size" m2 "$work/m2-$size.qvs" & pids+=($!)
  for pid in "${pids[@]}"; do wait "$pid" || exit 1; done
done
wait "$cars_pid" || exit 1
for f in "$out/gallery/cars"/*.png; do
  tiles+=(-label "$(basename "$f" .png) garage" "$f")
done
for size in "${sizes[@]}"; do
  for f in "$out/gallery/$size"/*.png; do
    tiles+=(-label "$(basename "$f" .png) $size" "$f")
  done
done

font="$(fc-match -f '%{file}' 'DejaVu Sans:bold' 2>/dev/null || true)"
montage "${tiles[@]}" -tile 8x -geometry 256x144+3+3 ${font:+-font "$font"} -pointsize 12 \
  -background '#20242a' -fill white -strip -depth 8 "$out/gallery.png"
echo "gallery: ${#sizes[@]} sizes, $(( ${#tiles[@]} / 3 )) pictures in $out/gallery/, sheet $out/gallery.png ($(du -k "$out/gallery.png" | cut -f1) KB)"
