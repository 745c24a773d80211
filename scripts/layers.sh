#!/usr/bin/env bash
# The include layers of src/, checked before anything builds. A file may include files of its own
# layer and of the layers below it, never of a layer above. Besides the layers:
#   - no header includes app/app.hpp (screens' .cpp files implement App's methods and include it);
#   - a rules file (rules.*, rules_*.*, *_rules.*) is plain decisions: it includes neither
#     app/app.hpp, the GUI toolkit (imgui, SDL) nor the widget kit (KIT below);
#   - a few pairs inside one layer that must not meet (see PAIRS).
# Every offending include is printed as file:line; the script exits 1 when there is one.
#
# Usage: scripts/layers.sh [source root]   (default: the src/ folder beside this script)
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
cd "$src"

# The layer table, lowest first: "rank|layer|member". A member ending in "/" is a folder, else a
# file name with "*" as in the shell. The longest matching member decides a file's layer; every
# file of src/ must match one.
LAYERS='
1|core plain types|api/types.*
1|core plain types|api/shared_text.*
1|core plain types|api/channel.hpp
1|core plain types|api/bigmem.hpp
1|core plain types|api/civil.hpp
1|core plain types|api/trim.hpp
1|core plain types|announce.hpp
1|core plain types|hosts.hpp
1|core plain types|version.hpp
1|core plain types|text.*
1|core plain types|json.*
1|core plain types|platform/
2|core services|api/
2|core services|store/
2|core services|names/
2|core services|piccache/
2|core services|http.*
2|core services|logos.*
2|core services|mpv/
2|core services|player.*
2|core services|player/
2|core services|localrec/
2|core services|events/
2|core services|sharedguide/
2|core services|sportsmatch/
2|core services|announce/
2|core services|apppages/
2|core services|demo/
2|core services|handoff/
2|core services|remote/
2|core services|shuffle.*
2|core services|tour.*
2|core services|tulvitv.hpp
3|pool|api/pool.*
3|pool|api/requests.*
4|app kit|app/input.*
4|app kit|app/look/
4|app kit|app/kit/
4|app kit|app/menu/
5|app screens|app/action.*
5|app screens|app/cmdline.*
5|app screens|app/
6|shell|app/app.*
6|shell|app/check.cpp
6|shell|app/frame.cpp
6|shell|app/frame_keys.cpp
6|shell|app/raw_input.cpp
6|shell|app/window.*
6|shell|app/window_x11.cpp
6|shell|app/logo.cpp
6|shell|app/tour.cpp
6|shell|app/zoom.cpp
6|shell|desktop_main.cpp
6|shell|main.cpp
'

# The widget kit, which no rules file includes.
KIT='
app/kit/
app/menu/
'

# Pairs that share a layer but must not include each other in the direction given:
# "from member|to member|why". Members as in LAYERS.
PAIRS='
api/|events/|only the pool knows the sports events
api/|sportsmatch/|only the pool knows the sports schedule
api/|sharedguide/|only the pool knows the shared guide
sharedguide/|store/|the shared guide reads no profile
events/|sportsmatch/|the schedule is fetched by the matcher, not by the events lists
store/store.hpp|api/|the profile header needs only the plain provider records
app/kit/|app/menu/|menus build on the kit and its sheet, never the reverse
'

# Includes that still break a rule: "file|include". They are printed on every run, but only a new
# offence fails. Remove a line once its file is mended.
KNOWN='
'

# The table's (rank, layer) of a path, by its longest matching member; empty when none.
layer_of() {
  local path=$1 best_len=-1 best='' rank name member
  while IFS='|' read -r rank name member; do
    [ -n "$member" ] || continue
    if [[ $member == */ ]]; then
      [[ $path == "$member"* ]] || continue
    else
      # shellcheck disable=SC2053
      [[ $path == $member ]] || continue
    fi
    if ((${#member} > best_len)); then
      best_len=${#member}
      best="$rank|$name"
    fi
  done <<<"$LAYERS"
  printf '%s' "$best"
}

matches() {  # matches PATH MEMBER
  if [[ $2 == */ ]]; then [[ $1 == "$2"* ]]; else [[ $1 == $2 ]]; fi
}

is_rules_file() {
  local base=${1##*/}
  base=${base%.*}
  [[ $base == rules || $base == rules_* || $base == *_rules ]]
}

is_kit() {  # is_kit PATH
  local member
  while IFS= read -r member; do
    [ -n "$member" ] || continue
    if matches "$1" "$member"; then return 0; fi
  done <<<"$KIT"
  return 1
}

declare -A SEEN
is_known() {  # is_known FILE INCLUDE
  if grep -qxF "$1|$2" <<<"$KNOWN"; then
    SEEN["$1|$2"]=1
    return 0
  fi
  return 1
}

failed=0
fail() {
  echo "$1" >&2
  failed=1
}

declare -A LAYER_CACHE
cached_layer() {
  if [[ -z ${LAYER_CACHE[$1]+x} ]]; then LAYER_CACHE[$1]=$(layer_of "$1"); fi
  REPLY=${LAYER_CACHE[$1]}
}

while IFS= read -r file; do
  file=${file#./}
  cached_layer "$file"
  from=$REPLY
  if [ -z "$from" ]; then
    fail "$file: in no layer of scripts/layers.sh"
    continue
  fi
  rules=0
  if [[ $file == app/* ]] && is_rules_file "$file"; then rules=1; fi
  while IFS=: read -r line text; do
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<][^\"\>]+[\"\>]) ]]; then
      inc=${BASH_REMATCH[1]}
    else
      continue
    fi
    target=${inc:1:${#inc}-2}
    where="$file:$line: #include $inc"
    if ((rules)) && [[ $inc == "<imgui"* || $inc == "<SDL"* || $inc == '"app/app.hpp"' ]] ||
       { ((rules)) && [[ $inc == \"* ]] && is_kit "$target"; }; then
      if is_known "$file" "$inc"; then
        echo "still open: $where (a rules file includes App, the toolkit or the kit)"
      else
        fail "$where: a rules file includes App, the toolkit or the kit"
      fi
    fi
    [[ $inc == \"* ]] || continue
    [ -f "$target" ] || continue  # outside src/ (generated files, tests' helpers)
    if [[ $target == app/app.hpp ]]; then
      if ((rules)); then continue; fi  # reported above
      if [[ $file == *.hpp ]]; then
        if is_known "$file" "$inc"; then
          echo "still open: $where (a header includes App)"
        else
          fail "$where: a header includes App"
        fi
        continue
      fi
    fi
    cached_layer "$target"
    to=$REPLY
    if [ -z "$to" ]; then
      fail "$where: the included file is in no layer"
      continue
    fi
    # Screens implement App's methods in their own .cpp files.
    if [[ $target == app/app.hpp && ${from%%|*} == 5 && $file == *.cpp ]]; then continue; fi
    if ((${to%%|*} > ${from%%|*})); then
      if is_known "$file" "$inc"; then
        echo "still open: $where (${from#*|} includes ${to#*|})"
      else
        fail "$where: ${from#*|} includes ${to#*|}, a higher layer"
      fi
      continue
    fi
    while IFS='|' read -r a b why; do
      [ -n "$a" ] || continue
      # The plain types serve every layer.
      if [[ ${to%%|*} == 1 ]]; then continue; fi
      if matches "$file" "$a" && matches "$target" "$b" && ! matches "$file" "$b"; then
        # The pool may know what the other api files may not.
        if [[ $a == api/ ]] && [[ ${from%%|*} == 3 ]]; then continue; fi
        if is_known "$file" "$inc"; then
          echo "still open: $where ($why)"
        else
          fail "$where: $why"
        fi
      fi
    done <<<"$PAIRS"
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find . -type f \( -name '*.hpp' -o -name '*.cpp' -o -name '*.h' \) | sort)

while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  if [[ -z ${SEEN[$entry]+x} ]]; then echo "mended: $entry (remove it from KNOWN)"; fi
done <<<"$KNOWN"

if ((failed)); then
  echo "layers: wrong includes above (the layer table is in scripts/layers.sh)" >&2
  exit 1
fi
echo "layers: every include keeps to its layer"
