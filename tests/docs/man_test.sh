#!/bin/sh
# SPDX-License-Identifier: ISC
#
# man_test.sh PAGE... - fails on any warning about a man page: from groff
# (-ww) and mandoc (-T lint, style messages included) as they render it,
# and on a display (.RS/.RE, .nf/.fi, .EX/.EE) still open when a section
# begins or the page ends, which both renderers close without a word while
# the rest of the section comes out indented or unfilled.
status=0
report() { # report PAGE TEXT
  if [ -n "$2" ]; then
    printf '%s:\n%s\n' "$1" "$2"
    status=1
  fi
}
for page in "$@"; do
  report "$page" "$(groff -man -ww -z "$page" 2>&1 || echo "groff failed")"
  report "$page" "$(mandoc -T lint "$page" 2>&1)"
  report "$page" "$(awk '
    function open_at(what) {
      if (rs) printf "%d: .RS of line %d not closed by .RE before %s\n", NR, rs_line, what
      if (nf) printf "%d: .nf of line %d not closed by .fi before %s\n", NR, nf_line, what
      if (ex) printf "%d: .EX of line %d not closed by .EE before %s\n", NR, ex_line, what
      rs = nf = ex = 0
    }
    /^\.(SH|SS)([ \t]|$)/ { open_at($1); next }
    /^\.RS([ \t]|$)/ { if (!rs) rs_line = NR; rs++ }
    /^\.RE([ \t]|$)/ { if (!rs) printf "%d: .RE with no .RS open\n", NR; else rs-- }
    /^\.nf([ \t]|$)/ { if (nf) printf "%d: .nf inside the .nf of line %d\n", NR, nf_line; nf = 1; nf_line = NR }
    /^\.fi([ \t]|$)/ { if (!nf) printf "%d: .fi with no .nf open\n", NR; nf = 0 }
    /^\.EX([ \t]|$)/ { ex = 1; ex_line = NR }
    /^\.EE([ \t]|$)/ { ex = 0 }
    END { NR = NR + 1; open_at("the end") }
  ' "$page")"
done
exit $status
