#!/usr/bin/env bash
# Whole-filter comparison on identical pages: our filter, CUPS's rastertohp
# (with the LaserJet PPD that ppdc makes from CUPS's sample drivers) and a
# floor that opens and marks the PPD and reads the raster through libcups:
# times and memory over several runs, instructions counted by callgrind, and
# the line encoder's instructions per raster byte on each path. Writes
# docs/performance.md.
#   bench/filter/compare.sh [runs]     default 15
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-15}

scripts/install-deps.sh linux
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" --target rastertovxlaser rastertovxlaser_noflush raster_floor to_k_raster \
  measure bench_line_encoder encode_page >/dev/null

bin=build/linux
work=build/bench
mkdir -p "$work"
ppdc -d "$work/hp" /usr/share/cups/drv/sample.drv 2>/dev/null
hp_ppd=$work/hp/laserjet.ppd
cat bench/filter/pages/text50-head.ps bench/filter/pages/text.ps > "$work/text50.ps"

# The pages, rastered by CUPS's own chain for the VX-3000 (A4, 600 dpi, 1 bit,
# set bit white); rastertohp gets the same pixels with set bits black.
pages=(text blank black photo text50)
for page in "${pages[@]}"; do
  doc=bench/filter/pages/$page.ps
  [ "$page" = text50 ] && doc=$work/text50.ps
  cupsfilter -p filter/vx3000.ppd -m application/vnd.cups-raster "$doc" > "$work/$page.ras" 2>/dev/null
  "$bin/bench/filter/to_k_raster" "$work/$page.ras" "$work/$page-k.ras"
done

measure() { "$bin/bench/filter/measure" "$@"; }
# Instructions a program runs, counted by callgrind (output and messages thrown away).
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$work/callgrind.log" "$@" >/dev/null 2>&1
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/callgrind.log"
}
millions() { awk -v a="$1" 'BEGIN { printf "%.2f", a / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

rows=()
flush_rows=()
count_rows=()
encoder_rows=()
declare -A ours_over_floor ours_over_hp per_byte encoder_millions
for page in "${pages[@]}"; do
  n=$runs
  [ "$page" = text50 ] && n=$(( (runs + 2) / 3 ))
  read -r floor_wall floor_cpu floor_rss < <(measure "$n" "$bin/bench/filter/raster_floor" 1 u t 1 "" "$work/$page.ras")
  read -r ours_wall ours_cpu ours_rss < <(PPD=filter/vx3000.ppd measure "$n" "$bin/filter/rastertovxlaser" 1 u t 1 "" "$work/$page.ras")
  read -r hp_wall hp_cpu hp_rss < <(PPD=$hp_ppd measure "$n" /usr/lib/cups/filter/rastertohp 1 u t 1 "" "$work/$page-k.ras")
  read -r nf_wall nf_cpu _ < <(PPD=filter/vx3000.ppd measure "$n" "$bin/bench/filter/rastertovxlaser_noflush" 1 u t 1 "" "$work/$page.ras")
  writes=$(PPD=filter/vx3000.ppd strace -f -c -e trace=write "$bin/filter/rastertovxlaser" 1 u t 1 "" "$work/$page.ras" 2>&1 >/dev/null | awk '$NF == "write" { print $4 }')
  rows+=("| $page | $floor_wall / $floor_cpu | $ours_wall / $ours_cpu | $hp_wall / $hp_cpu | $(ratio "$ours_wall" "$floor_wall") / $(ratio "$ours_cpu" "$floor_cpu") | $(ratio "$ours_wall" "$hp_wall") / $(ratio "$ours_cpu" "$hp_cpu") | $floor_rss / $ours_rss / $hp_rss | $(ratio "$ours_rss" "$floor_rss") / $(ratio "$ours_rss" "$hp_rss") |")
  flush_rows+=("| $page | ${writes:-?} | $ours_wall | $nf_wall | $(awk -v a="$ours_wall" -v b="$nf_wall" 'BEGIN { printf "%.1f", a - b }') | $(ratio "$nf_wall" "$floor_wall") | $(ratio "$nf_wall" "$hp_wall") |")
  echo "${rows[-1]}"

  floor_ir=$(PPD=filter/vx3000.ppd instructions "$bin/bench/filter/raster_floor" 1 u t 1 "" "$work/$page.ras")
  ours_ir=$(PPD=filter/vx3000.ppd instructions "$bin/filter/rastertovxlaser" 1 u t 1 "" "$work/$page.ras")
  hp_ir=$(PPD=$hp_ppd instructions /usr/lib/cups/filter/rastertohp 1 u t 1 "" "$work/$page-k.ras")
  nf_ir=$(PPD=filter/vx3000.ppd instructions "$bin/bench/filter/rastertovxlaser_noflush" 1 u t 1 "" "$work/$page.ras")
  count_rows+=("| $page | $(millions "$floor_ir") | $(millions "$ours_ir") | $(millions "$hp_ir") | $(ratio "$ours_ir" "$floor_ir") | $(ratio "$ours_ir" "$hp_ir") | $(millions "$nf_ir") |")
  ours_over_floor[$page]=$(ratio "$ours_ir" "$floor_ir")
  ours_over_hp[$page]=$(ratio "$ours_ir" "$hp_ir")
  echo "${count_rows[-1]}"

  # The encoder alone, per path, on every non-blank line of the page (first page of a job).
  [ "$page" = text50 ] && continue
  row="| $page | $(awk '{ print $2 }' <("$bin/bench/filter/encode_page" portable "$work/$page.ras"))"
  row+=" | $(awk '{ print $4 }' <("$bin/bench/filter/encode_page" portable "$work/$page.ras"))"
  for path in portable SSE2 AVX2; do
    if ! "$bin/bench/filter/encode_page" "$path" "$work/$page.ras" >"$work/encode.txt" 2>/dev/null; then
      row+=" | does not run here"
      continue
    fi
    bytes=$(awk '{ print $4 }' "$work/encode.txt")
    encoder_ir=$(instructions --toggle-collect='EncodeLineWith*' "$bin/bench/filter/encode_page" "$path" "$work/$page.ras")
    row+=" | $(awk -v a="$encoder_ir" -v b="$bytes" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "no ink" }')"
    encoder_millions[$page]=$(millions "$encoder_ir")  # the last path that runs: the fastest
  done
  per_byte[$page]=${row##* }  # the fastest path's figure
  encoder_rows+=("$row |")
  echo "${encoder_rows[-1]}"
done

encoder=$("$bin/bench/filter/bench_line_encoder" --benchmark_min_time=0.2 2>/dev/null | grep EncodeLines)

{
  cat <<DOC
# Filter performance

Measured by \`bench/filter/compare.sh\` (reproduce with that one command) on
$(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //').

## Method

- Pages: A4 at 600 dpi, rastered by CUPS's own chain (\`cupsfilter\` with the
  VX-3000 PPD: Ghostscript's \`cups\` device, 1 bit, 4758 x 6816 dots inside the
  12 pt margins) from the PostScript in \`bench/filter/pages/\`: a text page
  (55 lines of 11 pt Times), a blank page, a page black to the edges, a
  halftoned photo (a smooth grey image over most of the page), and a 50-page
  text job.
- Programs, each run as CUPS runs a filter (arguments, \`PPD\`, raster file,
  output to /dev/null):
  - **floor**: \`bench/filter/raster_floor\`, which does only what every PPD
    filter must: opens the same PPD and marks its defaults and the job's
    options, and reads every header and line through libcups. No filter that
    uses the PPD can be faster;
  - **ours**: \`rastertovxlaser\`;
  - **rastertohp**: CUPS's HP filter with \`laserjet.ppd\` made by \`ppdc\` from
    \`/usr/share/cups/drv/sample.drv\`. It takes set bits as black, so it is fed
    the same pixels with the bits inverted (\`bench/filter/to_k_raster\`).
- Instructions: \`valgrind --tool=callgrind\` counts every instruction a
  program runs, dynamic loading included (about 7.5 million of them for any
  program linked with libcups); unlike times, the count is the same from run
  to run.
- Each program runs $runs times per page (the 50-page job a third as often);
  the table gives the median wall time and the median CPU time (user + system)
  in milliseconds, and the peak resident memory (KiB) over the runs. CPU time
  is the steadier figure on a shared machine.

## Instructions

Counted by callgrind, in millions, for the whole program as CUPS runs it:

| page | floor | ours | rastertohp | ours / floor | ours / rastertohp | ours without the line flush |
|---|---|---|---|---|---|---|
DOC
  printf '%s\n' "${count_rows[@]}"
  cat <<DOC

Goals, as measured here: the line encoder under 2 instructions per raster
byte on text and halftone lines (fastest path: text ${per_byte[text]}, halftoned photo
${per_byte[photo]}); the whole filter below rastertohp on every page (ours /
rastertohp: text ${ours_over_hp[text]}, blank ${ours_over_hp[blank]}, black ${ours_over_hp[black]}, photo ${ours_over_hp[photo]}; the
50-page text job ${ours_over_hp[text50]}); the text page at most 1.5 times the floor
(${ours_over_floor[text]}).

Reading the counts: about 7.5 million instructions of every program here are
the dynamic loading of libcups and the libraries it pulls in; the floor's own
work (the PPD, reading the raster) is about 1.5 million a page. What our
filter adds on a page with ink is the line encoder (next section), one
\`write\` per line frame, made straight from the encoder's buffer (no stdio),
which is how the printer wants every line handed over (the last column
prices that per-line hand-over alone), and the blank-line test and page
loop. rastertohp packs its lines too, but leaves them to stdio's buffer.
A text page is some 147,000 PackBits items (runs and literal stretches) in
4,565 lines: the encoder's instructions for them, finding where each line's
ink ends included (${encoder_millions[text]} million), are most of what our filter adds to the
floor on that page. A line followed by white, as every line of text is, is
encoded straight from its bytes, 32 at a time; the scan that finds where its
ink ends also tells a blank line. Built by GCC, the filter is linked with
link-time optimisation, so that the page loop, the stream writer and the
framing inline into one another.

## Line encoder, instructions per raster byte

\`bench/filter/encode_page PATH PAGE.ras\` encodes every non-blank line of the
page as the filter sends it (left margin in front, padding white) through one
path; callgrind counts the encoder's instructions
(\`--toggle-collect='EncodeLineWith*'\`), divided here by the bytes handed to
it. The filter takes the fastest path the processor runs (AVX2 here).

| page | lines | raster bytes | portable | SSE2 | AVX2 |
|---|---|---|---|---|---|
DOC
  printf '%s\n' "${encoder_rows[@]}"
  cat <<DOC

## Times and memory

| page | floor ms (wall / CPU) | ours ms | rastertohp ms | ours / floor | ours / rastertohp | peak KiB floor / ours / rastertohp | memory ours / floor, ours / rastertohp |
|---|---|---|---|---|---|---|---|
DOC
  printf '%s\n' "${rows[@]}"
  cat <<DOC

Times on a shared machine move by several per cent from run to run (and
more when other work runs): the instruction counts above are the figures to
compare changes by. The flush after every line frame is kept (next section).

Peak memory does not grow with the number of pages: compare the text page and
the 50-page text job. The filter holds one page's two line buffers (about 2 KB
for A4) and nothing per page beyond them.

## The per-line flush

The printer wants every raster line frame handed to the system as it is
made, so the filter makes one \`write\` per non-blank line (the short commands
before a frame go out with it); rastertohp leaves its output to stdio's
buffer. To price that hand-over, \`rastertovxlaser_noflush\` is the same
filter built to gather its frames in its 4 KB output buffer instead
(\`VX_BENCH_WITHOUT_LINE_FLUSH\`, benchmark only):

| page | write calls | ours ms (wall) | without the line flush | flush costs ms | no-flush / floor | no-flush / rastertohp |
|---|---|---|---|---|---|---|
DOC
  printf '%s\n' "${flush_rows[@]}"
  cat <<DOC

## Line encoder

Google Benchmark \`bench_line_encoder\` (an A4 line of 620 bytes; synthetic
lines: the text line has a stroke every 3 to 8 bytes, denser than a real text
page, the halftone line is random bytes), each path this processor runs:

\`\`\`
$encoder
\`\`\`
DOC
} > docs/performance.md.new
# Keep the printer application's section, which bench/printerapp/compare.sh writes.
marker="<!-- printer application: written by bench/printerapp/compare.sh -->"
if [ -f docs/performance.md ] && grep -qF "$marker" docs/performance.md; then
  { echo; awk -v m="$marker" '$0 == m { keep = 1 } keep' docs/performance.md; } >> docs/performance.md.new
fi
mv docs/performance.md.new docs/performance.md
echo "wrote docs/performance.md"
