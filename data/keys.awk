# Writes the README again with each key table taken from keys.tsv: a block
# from "<!-- keys TABLE -->" to "<!-- end keys -->" becomes the table's
# English heading and its rows.
#   awk -F '\t' -f keys.awk keys.tsv README.md
FNR == NR {
  if ($0 ~ /^#/ || $0 == "") next
  if ($1 ~ /^@/) {
    if (NF != 3) { print "keys.tsv:" FNR ": a heading has 3 fields" > "/dev/stderr"; bad = 1 }
    heading[substr($1, 2)] = $2
    next
  }
  if (NF != 5 || !($1 in heading)) {
    print "keys.tsv:" FNR ": a key has 5 fields and a table opened above it" > "/dev/stderr"
    bad = 1
    next
  }
  rows[$1] = rows[$1] "| " $2 " | " $3 " |\n"
  next
}
bad { exit 1 }
/^<!-- keys [a-z]+ -->$/ {
  table = $0
  sub(/^<!-- keys /, "", table)
  sub(/ -->$/, "", table)
  if (!(table in heading)) { print "README: no table " table " in keys.tsv" > "/dev/stderr"; exit 1 }
  print
  print heading[table]
  print ""
  print "| Key | Does |"
  print "|---|---|"
  printf "%s", rows[table]
  skipping = 1
  next
}
/^<!-- end keys -->$/ { skipping = 0 }
!skipping { print }
END { if (skipping) { print "README: a key table is not closed" > "/dev/stderr"; exit 1 } }
