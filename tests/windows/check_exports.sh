#!/usr/bin/env bash
# Checks the export tables of the Windows DLLs: the names the host and the
# muxer look up (plain, undecorated), nothing else exported from the
# plug-in or the encoder library, and the calling convention of each entry
# point, read from its code: a __stdcall function with four 32-bit
# arguments returns with "ret $0x10", a cdecl one with a plain "ret".
# The shipped binaries must also run without mingw's runtime DLLs: none of
# them may import libgcc, libstdc++ or libwinpthread.
# ape.dll exports exactly the functions its public headers declare.
# Usage: check_exports.sh OBJDUMP BIN_DIR [apeplugin] [macdll] [apedll] [runtime]
#        (default all four)
set -uo pipefail
objdump="$1"
bin="$2"
shift 2
which=("$@")
((${#which[@]})) || which=(apeplugin macdll apedll runtime)
headers="$(cd "$(dirname "$0")/../../include/ape" && pwd)"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Names in the export name table, one a line.
exported_names() {
  "$objdump" -p "$1" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p'
}

# Address of the named export's code: image base + its RVA.
export_address() {
  local dll="$1" name="$2" found
  found="$("$objdump" -p "$dll" | awk -v want="$name" '
    /^ImageBase/ { base = $2 }
    /^Export Address Table -- Ordinal Base/ { in_eat = 1; next }
    in_eat && /^[[:space:]]*\[/ { line = $0; gsub(/[][]/, " ", line); split(line, f, " ");
                                  rva[f[1]] = f[4]; next }
    in_eat && /^$/ { in_eat = 0 }
    /^\[Ordinal\/Name Pointer\] Table/ { in_names = 1; next }
    in_names && /^[[:space:]]*\[/ { line = $0; gsub(/[][]/, " ", line); split(line, f, " ");
                                    if (f[2] == want) slot = f[1]; next }
    in_names && /^$/ { in_names = 0 }
    END { if (slot != "" && (slot in rva)) print base, rva[slot] }')"
  [ -n "$found" ] || return 0
  printf '0x%x\n' $((0x${found% *} + 0x${found#* }))
}

# The first return instruction of the code at the given address.
first_return() {
  local dll="$1" address="$2"
  "$objdump" -d --start-address="$address" --stop-address=$((address + 512)) "$dll" |
    grep -m1 -E $'\tret[l]?( |$)' | sed 's/.*\t//; s/[[:space:]]*$//'
}

# check_dll DLL name:convention...: the DLL exports exactly these names;
# convention is cdecl, or stdcallN for a __stdcall function taking N bytes.
check_dll() {
  local dll="$bin/$1"
  shift
  if [ ! -f "$dll" ]; then
    fail "$dll is missing"
    return
  fi
  local names
  names="$(exported_names "$dll")"
  local expected=()
  for entry in "$@"; do
    local name="${entry%%:*}" convention="${entry##*:}"
    expected+=("$name")
    if ! grep -qx -- "$name" <<<"$names"; then
      if grep -q -- "^_\?$name@" <<<"$names"; then
        fail "$(basename "$dll"): $name is exported only decorated ($(grep -- "$name@" <<<"$names" | head -1))"
      else
        fail "$(basename "$dll"): $name is not exported"
      fi
      continue
    fi
    local address ret
    address="$(export_address "$dll" "$name")"
    if [ -z "$address" ]; then
      fail "$(basename "$dll"): no address for $name"
      continue
    fi
    ret="$(first_return "$dll" "$address")"
    case "$convention" in
      cdecl) [[ "$ret" =~ ^retl?$ ]] || fail "$(basename "$dll"): $name returns with '$ret', not the caller-cleans 'ret'" ;;
      stdcall*)
        local bytes
        bytes="$(printf '$0x%x' "${convention#stdcall}")"
        [[ "$ret" == "ret    $bytes" || "$ret" == "retl   $bytes" || "$ret" == "ret $bytes" ]] ||
          fail "$(basename "$dll"): $name returns with '$ret', not 'ret $bytes' (the callee removes ${convention#stdcall} bytes of arguments)" ;;
    esac
  done
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    local known=0
    for e in "${expected[@]}"; do [ "$e" = "$name" ] && known=1; done
    [ "$known" -eq 1 ] || fail "$(basename "$dll"): unexpected export $name"
  done <<<"$names"
}

for dll in "${which[@]}"; do
  case "$dll" in
    apeplugin) check_dll apeplugin.dll plugin_open:cdecl FillWaveFormatEx:stdcall16 FillWaveHeader:stdcall16 ;;
    macdll)
      check_dll MACDll.dll GetInterfaceCompatibility:stdcall12 c_APECompress_Create:stdcall4 \
        c_APECompress_Start:stdcall28 c_APECompress_AddData:stdcall12 c_APECompress_Finish:stdcall16 \
        c_APECompress_Destroy:stdcall4 ;;
    apedll)
      if [ ! -f "$bin/ape.dll" ]; then
        fail "$bin/ape.dll is missing"
        continue
      fi
      declared="$(sed -n 's/.*APE_API[^(]*[ *]\(ape_[a-z0-9_]*\)(.*/\1/p' "$headers"/*.h | sort)"
      exported="$(exported_names "$bin/ape.dll" | sort)"
      [ -n "$declared" ] || fail "no APE_API declarations found in $headers"
      [ "$declared" = "$exported" ] ||
        fail "ape.dll exports are not the declared functions: $(diff <(echo "$declared") <(echo "$exported") | grep '^[<>]' | tr '\n' ' ')" ;;
    runtime)
      for binary in apeplugin.dll MACDll.dll framework.dll ape.dll apetool.exe; do
        if [ ! -f "$bin/$binary" ]; then
          fail "$bin/$binary is missing"
          continue
        fi
        runtime_imports="$("$objdump" -p "$bin/$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' |
          grep -iE '^lib(gcc|stdc|winpthread)' | tr '\n' ' ')"
        [ -z "$runtime_imports" ] || fail "$binary needs the mingw runtime DLLs: $runtime_imports"
      done ;;
    *) fail "unknown check $dll" ;;
  esac
done

if ((failures)); then
  echo "export check: $failures failure(s)" >&2
  exit 1
fi
echo "export check passed: ${which[*]}"
