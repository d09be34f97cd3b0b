#!/usr/bin/env bash
# Turns figure lines into a Markdown table: figure, ours, peer, ratio, goal,
# met. A goal "<= x" or "< x" is met by the ratio; "< x us extra" by ours
# minus the peer; a goal that waits for work not done yet carries that in
# brackets ("<= 0.90 [parallel walk not built yet]"), and its met column
# says so as well.
set -euo pipefail
awk '
function num(s) { sub(/^[^0-9.-]*/, "", s); return s + 0 }
match($0, /^.+: ours /) {
  figure = substr($0, 1, RLENGTH - 7)
  rest = substr($0, RLENGTH + 1)
  if (!match(rest, /, peer /)) next
  ours = substr(rest, 1, RSTART - 1); rest = substr(rest, RSTART + RLENGTH)
  if (!match(rest, /, ratio /)) next
  peer = substr(rest, 1, RSTART - 1); rest = substr(rest, RSTART + RLENGTH)
  if (!match(rest, /, goal /)) next
  ratio = substr(rest, 1, RSTART - 1); goal = substr(rest, RSTART + RLENGTH)
  pending = ""
  if (match(goal, / *\[.*\]$/)) {
    pending = substr(goal, RSTART, RLENGTH); goal = substr(goal, 1, RSTART - 1)
    sub(/^ *\[/, "", pending); sub(/\]$/, "", pending)
  }
  met = "-"
  if (goal ~ /^<=? [0-9.]+ [a-z]+ extra$/) {
    split(goal, g, " "); value = num(ours) - num(peer)
    met = (g[1] == "<=" ? value <= g[2] + 0 : value < g[2] + 0) ? "yes" : "no"
  } else if (goal ~ /^<=? [0-9.]+$/ && ratio ~ /^[0-9.]+$/) {
    split(goal, g, " ")
    met = (g[1] == "<=" ? ratio + 0 <= g[2] + 0 : ratio + 0 < g[2] + 0) ? "yes" : "no"
  }
  if (pending != "") met = met " (" pending ")"
  rows[++n] = "| " figure " | " ours " | " peer " | " ratio " | " goal " | " met " |"
}
END {
  print "| figure | ours | peer | ratio | goal | met |"
  print "|---|---|---|---|---|---|"
  for (i = 1; i <= n; ++i) print rows[i]
}'
