#!/usr/bin/env bash
# carddav-wine.sh WINEPREFIX TEST.exe PELVCARD.com: Debian's Radicale on 127.0.0.1 on the Linux
# side, once plain and once over TLS with a self-signed certificate, each with an address book of a
# few cards; against both, under Wine, the Windows test program (their addresses, the account and
# the certificate's fingerprint in its environment), then pelvcard.com --sync into new books.
# Exit 77 (skipped) without Radicale.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1
program=$2
pelvcard=$3
python=/usr/bin/python3
"$python" -c "import radicale" 2>/dev/null || {
    echo "SKIP   : Radicale is not installed (apt-get install radicale)"
    exit 77
}
user=taro
password="kaeru-no-uta 7"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

printf '%s:%s\n' "$user" "$password" >"$work/users"
free_port() {
    "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# start NAME PORT [CERT KEY]: a Radicale with its own storage; waits until it answers.
start() {
    local name=$1 port=$2 tls=
    [ $# -eq 4 ] && tls="ssl = True
certificate = $3
key = $4"
    cat >"$work/$name.config" <<CONFIG
[server]
hosts = 127.0.0.1:$port
$tls
[auth]
type = htpasswd
htpasswd_encryption = plain
htpasswd_filename = $work/users
delay = 0.01
[rights]
type = owner_only
[web]
type = none
[storage]
filesystem_folder = $work/$name
[logging]
level = error
CONFIG
    "$python" -m radicale --config "$work/$name.config" &
    pids+=($!)
    for _ in $(seq 200); do
        (: <"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return 0
        sleep 0.05
    done
    fail "Radicale ($name) did not start"
}
# http METHOD URL [CONTENT-TYPE BODY-FILE]: one request, the self-signed certificate taken; the
# password goes to curl on its standard input, not on its command line.
http() {
    local args=(--silent --show-error --insecure --request "$1" --output /dev/null --write-out '%{http_code}')
    [ $# -eq 4 ] && args+=(--header "Content-Type: $3" --data-binary "@$4")
    printf 'user = "%s:%s"\n' "$user" "$password" | /usr/bin/curl --config - "${args[@]}" "$2"
}
card() { # UID NAME NUMBER [EXTRA]
    printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nFN:%s\r\nN:%s;;;;\r\n' "$1" "$2" "$2"
    [ -z "$3" ] || printf 'TEL;TYPE=CELL:%s\r\n' "$3"
    [ -z "${4:-}" ] || printf '%s\r\n' "$4"
    printf 'END:VCARD\r\n'
}
# book ROOT CARD...: the user's address book "連絡先" at /taro/contacts/ with the cards given as
# FILE|UID|NAME|NUMBER|EXTRA.
book() {
    local root=$1
    shift
    http PROPFIND "$root/" >/dev/null # Radicale makes the principal on first use
    local mkcol='<?xml version="1.0" encoding="utf-8"?><D:mkcol xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav"><D:set><D:prop><D:resourcetype><D:collection/><C:addressbook/></D:resourcetype><D:displayname>連絡先</D:displayname></D:prop></D:set></D:mkcol>'
    echo "$mkcol" >"$work/mkcol.xml"
    [ "$(http MKCOL "$root/$user/contacts/" application/xml "$work/mkcol.xml")" = 201 ] || fail "no address book at $root"
    local entry file uid name number extra
    for entry in "$@"; do
        IFS='|' read -r file uid name number extra <<<"$entry"
        card "$uid" "$name" "$number" "$extra" >"$work/card.vcf"
        [ "$(http PUT "$root/$user/contacts/$file" "text/vcard; charset=utf-8" "$work/card.vcf")" = 201 ] ||
            fail "could not put $file"
    done
}

plain_port=$(free_port)
start plain "$plain_port"
book "http://127.0.0.1:$plain_port" "a.vcf|a|山田 太郎|090-1111-2222|" "b.vcf|b|佐藤 花子|03-3333-4444|" \
    "c.vcf|c|鈴木 一郎|011-222-3333|" "g.vcf|g|友達||KIND:group"

/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
fingerprint=$(/usr/bin/openssl x509 -noout -fingerprint -sha256 -in "$work/cert.pem" | sed 's/^.*=//')
tls_port=$(free_port)
start tls "$tls_port" "$work/cert.pem" "$work/key.pem"
book "https://127.0.0.1:$tls_port" "d.vcf|d|高橋 次郎|045-555-6666|" "e.vcf|e|田中 三郎|06-7777-8888|"

# The TLS server as a bare host, as a user types it: HTTPS is taken then.
PELNOVA_DAV_PLAIN="http://127.0.0.1:$plain_port" PELNOVA_DAV_TLS="127.0.0.1:$tls_port" \
    PELNOVA_DAV_FINGERPRINT=$fingerprint PELNOVA_DAV_USER=$user PELNOVA_DAV_PASSWORD=$password \
    "$here/wine-run.sh" "$prefix" "$program"

# pelvcard.com --sync BOOK SERVER [ARGS...]: the sync from cmd.exe's console program, the password
# on its standard input; its output in $work/out, its exit status echoed.
sync() {
    local book=$1 server=$2 status=0
    shift 2
    printf '%s\n' "$password" | "$here/wine-run.sh" "$prefix" "$pelvcard" --sync "Z:$book" --server "$server" \
        --user "$user" --password-stdin "$@" >"$work/out" 2>&1 || status=$?
    echo "$status"
}
in_book() { iconv -f CP932 -t UTF-8 "$1" | tr -d '\r' | grep -xF "$2" >/dev/null; }
# The sync joined to the CardDAV client names the option that accepts a certificate.
if ! "$here/wine-run.sh" "$prefix" "$pelvcard" --help 2>&1 | grep -- --accept-certificate >/dev/null; then
    echo "pelvcard.com has no sync against a server yet: its part is left out"
    exit 0
fi

# Over TLS: refused with the fingerprint, synced once it is accepted, and accepted again from the
# sync's state without the option.
tls_book=$work/sync-tls/pelnova210.dat
mkdir "$work/sync-tls"
[ "$(sync "$tls_book" "127.0.0.1:$tls_port")" = 1 ] || fail "an untrusted certificate was not refused: $(cat "$work/out")"
grep -qF -- "--accept-certificate $fingerprint" "$work/out" || fail "no fingerprint in the refusal: $(cat "$work/out")"
[ ! -e "$tls_book" ] || fail "a refused sync wrote the book"
[ "$(sync "$tls_book" "127.0.0.1:$tls_port" --accept-certificate "$fingerprint")" = 0 ] ||
    fail "the accepted certificate was refused: $(cat "$work/out")"
in_book "$tls_book" "高橋 次郎" && in_book "$tls_book" "045-555-6666" && in_book "$tls_book" "田中 三郎" ||
    fail "the cards over TLS are not in the book"
[ "$(sync "$tls_book" "127.0.0.1:$tls_port")" = 0 ] || fail "the kept certificate was refused: $(cat "$work/out")"

# Plain HTTP to the loopback address: the cards with numbers, not the group.
plain_book=$work/sync-plain/pelnova210.dat
mkdir "$work/sync-plain"
[ "$(sync "$plain_book" "http://127.0.0.1:$plain_port")" = 0 ] || fail "the plain sync failed: $(cat "$work/out")"
for value in "山田 太郎" "090-1111-2222" "佐藤 花子" "鈴木 一郎" "011-222-3333"; do
    in_book "$plain_book" "$value" || fail "$value is not in the book"
done
! in_book "$plain_book" "友達" || fail "the group card became an entry"
echo "pelvcard.com synced over TLS and plain HTTP"
