#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs from there: the
# program folder is <prefix>/share/velmora/, the data folder $XDG_DATA_HOME/velmora/. With
# --package, makes the Debian package as well and runs the programs it holds.
set -euo pipefail
build="$1"
sample="$2"
mode="${3:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

check_prefix() {
    local prefix="$1"
    for f in bin/velmora bin/velmora-cli bin/velmora-cover share/velmora/data/config.dat \
             share/velmora/data/messages.dat share/velmora/data/templates/pagehead.tml \
             share/velmora/data/voice_name.dat share/velmora/data/voice_url.dat \
             share/velmora/data/voice_sha256.dat share/velmora/data/voices/velmora-en-narrator.zip \
             share/applications/velmora.desktop share/icons/hicolor/scalable/apps/velmora.svg \
             share/mime/packages/velmora.xml; do
        [ -e "$prefix/$f" ] || fail "$f is not installed"
    done
    grep -q '^Exec=velmora %f$' "$prefix/share/applications/velmora.desktop" || fail "desktop file runs no velmora"
    grep -q '^MimeType=application/x-velmora-book;$' "$prefix/share/applications/velmora.desktop" \
        || fail "desktop file opens no book files"
    grep -q 'glob pattern="\*.delf"' "$prefix/share/mime/packages/velmora.xml" || fail "no MIME type for .delf"
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$prefix/share/applications/velmora.desktop" || fail "desktop file is not valid"
    fi

    local home="$work/home-$(basename "$prefix")"
    mkdir -p "$home"
    local run=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_DATA_HOME="$home/xdg")
    [ "$("${run[@]}" "$prefix/bin/velmora-cli" --version)" = "velmora-cli 4.6" ] || fail "installed velmora-cli --version"
    [ "$("${run[@]}" QT_QPA_PLATFORM=offscreen "$prefix/bin/velmora" --version)" = "velmora 4.6" ] \
        || fail "installed velmora --version"
    # The installed CLI fills the user's data folder from the shipped files and imports into it.
    local book
    book=$("${run[@]}" "$prefix/bin/velmora-cli" import --no-cover "$sample")
    case "$book" in
        "$home/xdg/velmora/MyBooks/"*.delf) ;;
        *) fail "the book went to \"$book\", not to \$XDG_DATA_HOME/velmora/MyBooks/" ;;
    esac
    [ -f "$home/xdg/velmora/data/config.dat" ] || fail "the data folder got no settings"
    "${run[@]}" "$prefix/bin/velmora-cli" list | grep -q "$(basename "$book")" || fail "the imported book is not listed"
    [ -n "$("${run[@]}" "$prefix/bin/velmora-cli" config get "Font Size")" ] || fail "no shipped settings"
    # Nothing was written beside the installed programs.
    [ ! -e "$prefix/share/velmora/MyBooks" ] || fail "the installation folder got a library"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_prefix "$work/prefix"

if [ "$mode" = "--package" ]; then
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >/dev/null)
    deb=$(ls "$work"/deb/velmora_*.deb)
    depends=$(dpkg-deb -f "$deb" Depends)
    for p in libqt6webenginewidgets6 libqt6widgets6 libbz2 libjpeg62-turbo libarchive13 libqt6webenginecore6-bin; do
        echo "$depends" | grep -q "$p" || fail "the package does not depend on $p: $depends"
    done
    dpkg-deb -x "$deb" "$work/unpacked"
    check_prefix "$work/unpacked/usr"
fi
echo OK
