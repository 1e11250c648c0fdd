#!/bin/sh
# vtconfig started without a display says so in French and fails, whether no display is named or the
# named one cannot be opened (a display number no server listens on).
vtconfig=$1
status=0
check() {
    label=$1; shift
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$vtconfig" 2>&1 </dev/null)
    rc=$?
    if [ "$rc" -eq 0 ] || [ "$rc" -gt 128 ]; then
        echo "FAIL $label: exit code $rc (want 1..128)"; status=1
    fi
    case $out in
        *"vtconfig: "*"affichage"*"session graphique"*) ;;
        *) echo "FAIL $label: no French message, got: $out"; status=1 ;;
    esac
    case $out in
        *"could not connect"*|*"platform plugin"*) echo "FAIL $label: Qt's English lines shown: $out"; status=1 ;;
    esac
    echo "$label: rc=$rc: $out"
}
check "no display named"
check "display that cannot be opened" DISPLAY=:4093
exit $status
