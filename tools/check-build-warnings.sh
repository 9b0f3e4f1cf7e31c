#!/usr/bin/env bash
# Fails while any step of the build has printed a warning that a clean rebuild of that step has
# not yet cleared: the compiler's and linker's, in colour or not, and those of Qt's code generators
# ("RCC: Warning:", moc's and qmlcachegen's "Warning:").
#
#   tools/check-build-warnings.sh BUILD_LOG RECORDS_FOLDER BUILD_FOLDER
#
# BUILD_LOG is what ninja printed for one build ("[3/9] Building CXX object a.cpp.o", then that
# step's output). Ninja runs a step again only when its inputs change, so a second build in the
# same folder prints nothing of a warning the first one printed: each step's warnings are kept in
# RECORDS_FOLDER, one file a step, until the step runs again without one, or until the ninja build
# in BUILD_FOLDER no longer has the step (its file removed or renamed).
set -euo pipefail
log=$1
records=$2
build=$3
mkdir -p "$records"

# One line a step: "W<tab>step<tab>warning" for each warning, "C<tab>step" for a step that printed
# none; "W<tab>@outside<tab>warning" for a warning printed outside any step (CMake's own, say).
# Colour escapes go first: "\e[1;35mwarning:" has a letter just before the word.
outcomes=$(sed -E 's/\x1b\[[0-9;]*[A-Za-z]//g; s/\x1b\][^\x07]*\x07//g' "$log" | awk '
    function close_step() { if (step != "" && !warned) printf "C\t%s\n", step }
    /^\[[0-9]+\/[0-9]+\] / { close_step(); step = substr($0, index($0, "] ") + 2); warned = 0; next }
    { line = tolower($0) }
    line ~ /(^|[^a-z])warning:/ || line ~ /^cmake warning/ { printf "W\t%s\t%s\n", (step == "" ? "@outside" : step), $0; warned = 1 }
    END { close_step() }')

# The record of a step is named after the step, which ninja prints the same way each time.
record_of() { printf '%s' "$1" | sha1sum | cut -c1-40; }

outside=()
declare -A fresh=()
while IFS=$'\t' read -r kind step text; do
    case "$kind" in
    C) rm -f "$records/$(record_of "$step")" ;;
    W)
        if [[ "$step" == @outside ]]; then
            outside+=("$text")
            continue
        fi
        file="$records/$(record_of "$step")"
        # The first warning of this build replaces what an earlier build left for the step.
        if [[ -z "${fresh[$file]:-}" ]]; then
            printf '%s\n' "$step" >"$file"
            fresh[$file]=1
        fi
        printf '  %s\n' "$text" >>"$file"
        ;;
    esac
done <<<"$outcomes"

# A step's description ends with what it makes: an output path ("Building CXX object
# src/a/CMakeFiles/t.dir/x.cpp.o", "Linking CXX executable tests/tst_x"; CMake's "Generating x.cpp"
# is relative to the step's own folder, "../../qml/M.qml" too) or a target ("... for target t").
# A record whose step names such a thing that the build no longer makes is let go; one whose
# description names neither ("Running rcc for resource r") stays, as it may still stand.
still_built() {
    local description=$1 last
    # Some descriptions end in a space.
    description=${description%"${description##*[![:space:]]}"}
    last=${description##* }
    if [[ "$description" == *" target $last" ]]; then
        grep -qxF -- "$last" <<<"$outputs"
        return
    fi
    [[ "$last" == */* || "$last" =~ \.[A-Za-z0-9_]+$ ]] || return 0
    while [[ "$last" == ./* || "$last" == ../* ]]; do
        last=${last#*/}
    done
    awk -v want="$last" '$0 == want || substr($0, length($0) - length(want)) == "/" want { found = 1; exit }
        END { exit !found }' <<<"$outputs"
}
shopt -s nullglob
# Only records an earlier build left are judged: a step that printed a warning just now exists.
if outputs=$(ninja -C "$build" -t targets all 2>/dev/null | sed 's/: [^:]*$//'); then
    for file in "$records"/*; do
        [[ -n "${fresh[$file]:-}" ]] && continue
        still_built "$(head -n 1 "$file")" || rm -f "$file"
    done
fi
standing=("$records"/*)
if ((${#standing[@]} == 0 && ${#outside[@]} == 0)); then
    exit 0
fi
{
    echo "The build printed warnings; each fails every test command until its step is rebuilt without one:"
    for file in "${standing[@]}"; do
        echo "$(head -n 1 "$file")"
        tail -n +2 "$file"
    done
    for text in "${outside[@]}"; do
        echo "(outside the build's steps)"
        echo "  $text"
    done
    echo "Mend them (records in $records)."
} >&2
exit 1
