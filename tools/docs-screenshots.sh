#!/bin/bash
# Makes the pictures in docs/ again from the program in a build folder: the main window in
# English, French, Korean and Traditional Chinese, five lighting effects (the panel row only) and
# the key colours of the user-defined effect. Each picture is taken on a virtual keyboard of its
# own, in a private home folder, under Xvfb.
#
#   tools/docs-screenshots.sh [BUILD_FOLDER]        (default build)
#
# Needs xvfb-run, xdotool and ImageMagick (apt-get install xvfb xdotool imagemagick).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
docs=$here/docs
for tool in xvfb-run xdotool import convert; do
    command -v "$tool" >/dev/null || {
        echo "docs-screenshots: $tool is missing (apt-get install xvfb xdotool imagemagick)" >&2
        exit 1
    }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One picture: shot OUT LANGUAGE EFFECT [CLICKS [BRINDLECTL COMMANDS]]. CLICKS are x,y pairs
# relative to the window's top left corner; the commands (separated by ';') set the virtual
# keyboard up before the window opens.
cat >"$work/shot.sh" <<'EOF'
#!/bin/bash
set -u
out=$1 language=$2 effect=$3 clicks=${4:-} commands=${5:-}
export HOME=$WORK/home
rm -rf "$HOME" && mkdir -p "$HOME/run" && chmod 700 "$HOME/run"
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_RUNTIME_DIR=$HOME/run
ctl=$BUILD/bin/brindlectl program=$BUILD/bin/brindle
# The lighting switch is on, as a user who has lighting has it.
mkdir -p "$HOME/Documents/Keyweave_35B"
printf '[KEYCOLOR]\r\nDengCheck=1\r\n' >"$HOME/Documents/Keyweave_35B/vara.ini"
"$ctl" language set "$language" >/dev/null
"$ctl" --demo lighting set mode "$effect" >/dev/null
IFS=';' read -ra steps <<<"$commands"
for step in "${steps[@]}"; do
    # shellcheck disable=SC2086
    "$ctl" --demo $step >/dev/null
done
"$program" --demo &
sleep 3
"$program" --demo & # the second start shows the window of the first
sleep 3
window=$(xdotool search --onlyvisible --name . | while read -r w; do
    xdotool getwindowgeometry "$w" | grep -q 'Geometry: 1120x712' && echo "$w"
done | head -1)
eval "$(xdotool getwindowgeometry --shell "$window")"
for at in $clicks; do
    xdotool mousemove $((X + ${at%,*})) $((Y + ${at#*,})) click 1
    sleep 1.2
done
xdotool mousemove 0 0
sleep 0.5
import -window "$window" "$out"
"$program" --demo /kill
sleep 1
EOF
chmod +x "$work/shot.sh"
shot() { WORK=$work BUILD=$build xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" "$@"; }

shot "$docs/screenshot.png" en 1
shot "$docs/screenshot-fr.png" fr 1
shot "$docs/screenshot-ko.png" ko 1
shot "$docs/screenshot-zh-TW.png" zh-TW 1
for effect in 1 6 12 17; do
    shot "$work/effect.png" en "$effect"
    convert "$work/effect.png" -crop 1120x215+0+440 +repage "$docs/lighting-effect-$effect.png"
done

# Key colours show when the user-defined effect is chosen in the list: choose another effect,
# then it again (the list opens with the chosen effect over the box, items 22 px apart).
colours="colours base 1D4ED8;colours paint Esc EF4444"
for key in W A S D; do colours="$colours;colours paint $key F59E0B"; done
for key in F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12; do colours="$colours;colours paint $key 14B8A6"; done
shot "$docs/key-colours.png" en 20 "220,514 76,470 220,514 66,558" "$colours"
convert "$docs/key-colours.png" -crop 1120x215+0+440 +repage "$docs/lighting-effect-20.png"
echo "docs-screenshots: pictures written to $docs"
