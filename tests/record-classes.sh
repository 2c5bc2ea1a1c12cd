#!/usr/bin/env bash
# Every record class of the records library is in RegisterRecordClasses, so that a program that
# creates records by name links them all. Usage: record-classes.sh SOURCE_ROOT.
set -uo pipefail
cd "$1/shared/records" || exit 1
missing=0
for file in *.cpp; do
    for class in $(sed -n 's/^IMPLEMENT_[A-Z]*(\([A-Za-z0-9_]*\),.*/\1/p' "$file"); do
        if ! grep -q "RUNTIME_CLASS($class)" RecordClasses.cpp; then
            echo "FAIL: $class ($file) is not registered in RecordClasses.cpp" >&2
            missing=1
        fi
    done
done
[ "$missing" = 0 ] && echo PASS
exit "$missing"
