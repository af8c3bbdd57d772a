#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the programs needs.
# Safe to run again: it does nothing (and prints nothing) when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev qt6-translations-l10n
    libicu-dev libxdo-dev libmecab-dev mecab-ipadic-utf8
    # Numbers as each country dials them; protoc for the Windows build of libphonenumber.
    libphonenumber-dev protobuf-compiler
    xvfb xauth xdotool x11-utils openbox
    fonts-ipafont-gothic
    # Japanese input under Fcitx 5 and Mozc, for the end-to-end test of the entry fields.
    fcitx5 fcitx5-mozc fcitx5-frontend-qt6 dbus-daemon dbus-bin
    libbenchmark-dev
    clang libclang-rt-14-dev
    g++-mingw-w64-x86-64
    strace util-linux
    clang-format git imagemagick
    # The Windows build (scripts/build-windows.sh) and its tests under Wine.
    g++-mingw-w64-x86-64-posix dpkg-dev xz-utils debian-archive-keyring zip unzip
    wine wine64 locales
    # The address book sync: Qt Network's TLS, the keychain, and a real CardDAV server for the tests.
    qtkeychain-qt6-dev gnome-keyring dbus-x11 radicale openssl
    # Two more CardDAV servers the sync's tests run against: Xandikos, and Sabre/DAV under PHP's own server.
    xandikos php-sabre-dav php-cli php-sqlite3
    # The public suffix list, compiled into the sync: where the password may go.
    publicsuffix
)

# Wine takes its code page from the locale: the Windows tests run as on a Japanese Windows.
japanese_locale() {
    locale -a 2>/dev/null | grep -qiE '^ja_JP\.utf-?8$'
}

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -eq 0 ]; then
    japanese_locale || $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
    exit 0
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
japanese_locale || $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
