#!/usr/bin/env bash
# Fails while any step of the build has printed a warning that a clean rebuild of that step has
# not yet cleared: the compiler's and linker's, in colour or not, and those of Qt's code generators
# ("RCC: Warning:", moc's and qmlcachegen's "Warning:").
#
#   tools/check-build-warnings.sh BUILD_LOG RECORDS_FOLDER
#
# BUILD_LOG is what ninja printed for one build ("[3/9] Building CXX object a.cpp.o", then that
# step's output). Ninja runs a step again only when its inputs change, so a second build in the
# same folder prints nothing of a warning the first one printed: each step's warnings are kept in
# RECORDS_FOLDER, one file a step, until the step runs again without one.
set -euo pipefail
log=$1
records=$2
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

shopt -s nullglob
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
