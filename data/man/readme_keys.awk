# Turns the "## Keyboard" section of the README into manual page text:
# paragraphs become .PP, every table row below a header "| Key | Does |"
# becomes a .TP entry. The README's tables are written from data/keys.tsv,
# the one source of the key tables; the markers around them and images are
# skipped.
#   awk -f readme_keys.awk README.md
function roff(text) {
  gsub(/\\/, "\\e", text)
  gsub(/\*\*/, "", text)
  while (match(text, /`[^`]*`/))
    text = substr(text, 1, RSTART - 1) "\\fB" substr(text, RSTART + 1, RLENGTH - 2) "\\fR" \
           substr(text, RSTART + RLENGTH)
  sub(/^[.']/, "\\\\\\&&", text)
  return text
}
function cell(row, n,   parts) {
  split(row, parts, "|")
  gsub(/^ +| +$/, "", parts[n + 1])
  return parts[n + 1]
}
/^## / { inside = ($0 == "## Keyboard"); next }
!inside { next }
/^<!--/ { next }
/^!\[/ { next }
/^\|---/ { next }
/^\| *Key *\|/ { paragraph = 0; next }
/^\|/ {
  print ".TP"
  print "\\fB" roff(cell($0, 1)) "\\fR"
  print roff(cell($0, 2))
  paragraph = 0
  next
}
/^ *$/ { paragraph = 0; next }
{
  if (!paragraph) print ".PP"
  print roff($0)
  paragraph = 1
}
