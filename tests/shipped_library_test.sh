#!/usr/bin/env bash
# The shipped plugin needs nothing of a player's machine but glibc and lets nothing but its
# entry points (those of the version script EXPORTS_MAP) bind to the engine:
# shipped_library_test.sh LIBRARY SANITIZED EXPORTS_MAP. A sanitized build may need its
# sanitizer runtimes and libstdc++ as well.
set -euo pipefail
library=$1
sanitized=$2
map=$3
allowed='linux-vdso\.so\.1|libc\.so\.6|libm\.so\.6|ld-linux-x86-64\.so\.2'
if [ "$sanitized" = ON ]; then
  allowed="$allowed|libasan\.so\.[0-9]+|libubsan\.so\.[0-9]+|libstdc\+\+\.so\.6|libgcc_s\.so\.1"
fi
status=0

needed=$(ldd "$library") || { echo "ldd $library failed"; exit 1; }
echo "$needed"
others=$(awk '{print $1}' <<<"$needed" | grep -Evx "/lib64/ld-linux-x86-64\.so\.2|$allowed" || true)
if [ -n "$others" ]; then
  echo "needs more than glibc: $others"
  status=1
fi

expected=$(sed -n 's/^ *\(AGS_[A-Za-z0-9]*\);$/\1/p' "$map" | sort)
[ -n "$expected" ] || { echo "no entry points in $map"; exit 1; }
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
if [ "$exported" != "$expected" ]; then
  echo "exports other than the entry points:"
  diff <(echo "$expected") <(echo "$exported") || true
  status=1
fi

# An unversioned strong reference could be bound to a library of the engine's (its Allegro);
# what glibc provides carries glibc's versions. Weak references are libgcc's and libstdc++'s
# optional hooks.
if [ "$sanitized" != ON ]; then
  unbound=$(nm -D --undefined-only "$library" | awk '$1 != "w" && $2 !~ /@GLIBC_/ {print $2}')
  if [ -n "$unbound" ]; then
    echo "references outside glibc: $unbound"
    status=1
  fi
fi
exit $status
