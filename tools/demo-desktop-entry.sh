# Sourced by tools/run.sh: registers the demo's desktop entry for the sign-in callback's scheme
# while the demo runs, and takes back at its end whatever the registration added, so that the
# user's files stand as they were: the entry, the handler line in mimeapps.list, the desktop
# database's cache, and the folders and files made for them. An entry or a handler already
# there (an installed Tunora's) is left alone.
#   demo_entry_register <build> <data>    demo_entry_unregister

demo_scheme="x-scheme-handler/app.tunora.tunora"
demo_entry_name="app.tunora.Tunora.desktop"
demo_applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
demo_mimeapps="${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list"
demo_made=() # files and folders that did not exist before, deepest last
demo_entry_added=""
demo_handler_added=""

# Records `path` and each of its missing parents as made by the demo.
demo_note_missing() {
    local path=$1 missing=()
    while [[ -n $path && $path != / && ! -e $path ]]; do
        missing=("$path" "${missing[@]}")
        path=$(dirname "$path")
    done
    demo_made+=("${missing[@]}")
}

demo_entry_register() {
    local build=$1 data=$2
    local entry="$demo_applications/$demo_entry_name"
    [[ -e $entry ]] && return 0
    # The handler before the demo's entry is there: an installed Tunora's stays as it is.
    local before
    before=$(xdg-mime query default "$demo_scheme" 2> /dev/null || true)
    demo_note_missing "$entry"
    demo_note_missing "$demo_applications/mimeinfo.cache"
    demo_note_missing "$demo_mimeapps"
    mkdir -p "$demo_applications"
    sed -e "s|^Exec=.*|Exec=env TUNORA_EXTRA_CA_CERTS=$data/tls/ca.pem $build/Tunora/tunora %u|" \
        -e "s|^Name=Tunora|Name=Tunora (local demo)|" data/app.tunora.Tunora.desktop > "$entry"
    demo_entry_added=$entry
    if [[ $before != "$demo_entry_name" ]]; then
        xdg-mime default "$demo_entry_name" "$demo_scheme" 2> /dev/null && demo_handler_added=1
    fi
    update-desktop-database "$demo_applications" 2> /dev/null || true
}

demo_entry_unregister() {
    [[ -n $demo_entry_added ]] || return 0
    rm -f "$demo_entry_added"
    demo_entry_added=""
    if [[ -n $demo_handler_added && -f $demo_mimeapps ]]; then
        # Only the demo's own line; any other association made meanwhile stays.
        sed -i "\\|^$demo_scheme=$demo_entry_name;\\?\$|d" "$demo_mimeapps"
        demo_handler_added=""
    fi
    update-desktop-database "$demo_applications" 2> /dev/null || true
    # What the demo made, deepest first: a file that holds nothing but what the demo put in it
    # (an empty cache, a list left with its heading alone), and folders left empty.
    local i path
    for ((i = ${#demo_made[@]} - 1; i >= 0; i--)); do
        path=${demo_made[i]}
        if [[ -d $path ]]; then
            rmdir "$path" 2> /dev/null || true
        elif [[ -f $path ]] && ! grep -qv -e '^\[' -e '^[[:space:]]*$' "$path"; then
            rm -f "$path"
        fi
    done
    demo_made=()
}
