#!/bin/sh
# dialer-fields.sh REPORT [FIELD]: what the stand-in dialer started with PELNOVA_DIALER_REPORT=REPORT
# holds. FIELD is pid, number, name or call (one line per call: number, a tab, the name); without
# it the whole report is printed.
set -eu
report=$1
[ -f "$report" ] || exit 1
if [ $# -lt 2 ]; then
    cat "$report"
else
    sed -n "s/^$2=//p" "$report"
fi
