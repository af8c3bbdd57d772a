"""A proxy in front of a CardDAV server that makes the faults real servers show, on request.

Usage: dav_proxy.py UPSTREAM_PORT [USER:PASSWORD [CERT KEY]]. Prints the port it listens on
(127.0.0.1), then serves, over TLS with CERT and KEY when given. dav_proxy.py --tunnel: an HTTP proxy
that takes every CONNECT HOST:PORT to 127.0.0.1:PORT, so that any host name a test makes up is this
machine without asking a name server (its log has a CONNECT line for each).
GET /__log answers every request received since the last call, one a line: the method,
the path and the Authorization header as it came ("-" for none).
POST /__fault with "NAME COUNT [listing|multiget|token|any]" arms a fault for the next COUNT matching
requests (token: a listing by a sync token) (COUNT -1: for ever; of the rewriting faults, all armed ones apply); POST /__fault with "clear" disarms all. GET /__stats answers
"requests N\nmaxhrefs M\n" and resets them. A request that the server answers with a challenge
for the password (401) is passed on and spends no fault but those of authentication.
Faults: noetag (listings lose their ETags), truncate (half a listing and a 507 for the
collection), badtoken (the sync token sent is replaced by one the server never gave), busy:S
(503 with Retry-After: S), toomany:S (the same with 429), offsite (a redirect to another host
name), stall (no answer for 20 s), cut (half the reply, then the connection closed although the length
said more), short (half the reply without a length, then closed), nosync (the collection does
not offer sync-collection), redirect:PORT (a 307 to the same path on another port of 127.0.0.1),
userinfo (a 301 to this server with a user name and password in the Location), loop (a 301 to the
same path), elsewhere (a 301 to another domain), home:PORT or home:ORIGIN (the address book
home set named as an absolute URL on another port of 127.0.0.1, or at ORIGIN), digest (Digest, MD5 with qop=auth, asked for and
checked here against USER:PASSWORD; passed on with Basic), digest-sha256 (Digest with SHA-256
only, which is never taken).
Hostile answers: endless (a 207 in chunks that never ends), huge:MB (a 207 of that many MiB),
deep (XML nested 100000 deep), many:N (a listing of N cards), endlessheader (a header line that never
ends), gzipbomb (1 GiB of XML in 1 MB of gzip), trickle (the reply one byte a second), bigtoken:MB (the sync
token replaced by one of that many MiB), servererror (500), backtoken (no changes and the first
token the proxy saw for the collection, as a server that made the address book anew answers).
Each stops by itself once the client has gone or after 1 GiB.
empty: listings show no cards, as an address book that looks empty for a moment.
"""

import base64
import errno
import hashlib
import http.client
import http.server
import re
import secrets
import select
import socket
import ssl
import sys
import threading
import time
import zlib

TUNNEL = sys.argv[1] == "--tunnel"
UPSTREAM = ("127.0.0.1", 0 if TUNNEL else int(sys.argv[1]))
lock = threading.Lock()
faults = []  # [name, count, kind]
stats = {"requests": 0, "maxhrefs": 0}
first_tokens = {}  # path -> the first sync token its listings gave
log = []
ACCOUNT = sys.argv[2] if len(sys.argv) > 2 else ":"
REALM = "pelnova-test"

MIB = 1024 * 1024
MOST_SENT = 1024 * MIB
RESPONSE = (b"<d:response><d:href>/taro/endless/%08d.vcf</d:href><d:propstat><d:prop>"
            b"<d:getetag>\"e\"</d:getetag></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>")


def digest_ok(method, header):
    """Whether an Authorization header is a right Digest answer (MD5, qop=auth) for ACCOUNT."""
    if not header or not header.lower().startswith("digest "):
        return False
    fields = dict((k.lower(), v.strip('"')) for k, v in re.findall(r'(\w+)=("[^"]*"|[^,\s]+)', header[7:]))
    user, password = ACCOUNT.split(":", 1)
    md5 = lambda text: hashlib.md5(text.encode()).hexdigest()
    ha1 = md5("%s:%s:%s" % (user, REALM, password))
    ha2 = md5("%s:%s" % (method, fields.get("uri", "")))
    expected = md5(":".join([ha1, fields.get("nonce", ""), fields.get("nc", ""), fields.get("cnonce", ""),
                             "auth", ha2]))
    return fields.get("username") == user and fields.get("qop") == "auth" and fields.get("response") == expected


def kind_of(method, headers, body):
    if method == "REPORT" and b"addressbook-multiget" in body:
        return "multiget"
    if (method == "REPORT" and b"sync-collection" in body) or (
            method == "PROPFIND" and headers.get("Depth") == "1"):
        return "listing"
    return "other"


def armed(prefix):
    with lock:
        return any(name.startswith(prefix) and count != 0 for name, count, _ in faults)


def take_faults(kinds):
    taken = []
    with lock:
        for fault in faults:
            name, count, wanted = fault
            if count != 0 and (wanted == "any" or wanted in kinds):
                if count > 0:
                    fault[1] -= 1
                taken.append(name)
    return taken


made = {}  # answers made once


def gzip_bomb():
    """A multistatus of 1 GiB, padded with blanks, as gzip (about 1 MB), made once."""
    with lock:
        if "bomb" not in made:
            c = zlib.compressobj(9, zlib.DEFLATED, 31)  # 31: with the gzip header
            parts = [c.compress(b'<?xml version="1.0"?>\n<d:multistatus xmlns:d="DAV:">')]
            block = b" " * MIB
            for _ in range(1024):
                parts.append(c.compress(block))
            parts.append(c.compress(b"</d:multistatus>") + c.flush())
            made["bomb"] = b"".join(parts)
        return made["bomb"]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def control(self, body):
        if self.command == "POST" and self.path == "/__fault":
            words = body.decode().split()
            with lock:
                if words == ["clear"]:
                    faults.clear()
                else:
                    faults.insert(0, [words[0], int(words[1]), words[2] if len(words) > 2 else "any"])
            self.answer(200, {}, b"")
        elif self.path == "/__log":
            with lock:
                text = "".join("%s %s %s\n" % entry for entry in log)
                log.clear()
            self.answer(200, {}, text.encode())
        else:
            with lock:
                text = "requests %d\nmaxhrefs %d\n" % (stats["requests"], stats["maxhrefs"])
                stats["requests"] = stats["maxhrefs"] = 0
            self.answer(200, {}, text.encode())

    def answer(self, status, headers, body, length=True):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_CONNECT(self):
        host, port = self.path.rsplit(":", 1)
        with lock:
            log.append(("CONNECT", self.path, "-"))
        far = socket.create_connection(("127.0.0.1", int(port)))
        self.send_response(200)
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        ends = [self.connection, far]
        while True:
            ready, _, _ = select.select(ends, [], [], 60)
            if not ready:
                break
            for end in ready:
                data = end.recv(65536)
                if not data:
                    far.close()
                    return
                (far if end is self.connection else self.connection).sendall(data)
        far.close()

    def handle_any(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if self.path.startswith("/__"):
            return self.control(body)
        kind = kind_of(self.command, self.headers, body)
        with lock:
            stats["requests"] += 1
            log.append((self.command, self.path, self.headers.get("Authorization") or "-"))
            if kind == "multiget":
                stats["maxhrefs"] = max(stats["maxhrefs"], body.count(b"<d:href>"))
        ready = None
        if not self.headers.get("Authorization") and not armed("digest"):
            ready = self.forward(body)
            if ready[0] == 401:
                return self.answer(*ready)
        token = re.search(rb"<d:sync-token>([^<]+)</d:sync-token>", body)
        taken = take_faults({kind, "token"} if kind == "listing" and token else {kind})
        fault = taken[0] if taken else None
        if fault and self.hostile(fault, token.group(1) if token else None):
            return
        if fault and fault.startswith("busy:"):
            return self.answer(503, {"Retry-After": fault[5:]}, b"busy")
        if fault and fault.startswith("toomany:"):
            return self.answer(429, {"Retry-After": fault[8:]}, b"too many")
        if fault == "stall":
            time.sleep(20)
            self.close_connection = True
            return
        if fault == "offsite":
            return self.answer(301, {"Location": "http://localhost:%d%s" % (UPSTREAM[1], self.path)}, b"")
        if fault and fault.startswith("redirect:"):
            return self.answer(307, {"Location": "http://127.0.0.1:%s%s" % (fault[9:], self.path)}, b"")
        if fault == "userinfo":
            own = self.server.server_address[1]
            return self.answer(301, {"Location": "http://taro:secret@127.0.0.1:%d%s" % (own, self.path)}, b"")
        if fault == "loop":
            return self.answer(301, {"Location": self.path}, b"")
        if fault == "elsewhere":
            return self.answer(301, {"Location": "https://dav.example.com" + self.path}, b"")
        if fault == "digest-sha256":
            return self.answer(401, {"WWW-Authenticate": 'Digest realm="%s", qop="auth", algorithm=SHA-256, '
                                     'nonce="%s"' % (REALM, secrets.token_hex(16))}, b"")
        if fault == "digest":
            if not digest_ok(self.command, self.headers.get("Authorization")):
                return self.answer(401, {"WWW-Authenticate": 'Digest realm="%s", qop="auth", nonce="%s"'
                                         % (REALM, secrets.token_hex(16))}, b"")
            del self.headers["Authorization"]
            self.headers["Authorization"] = "Basic " + base64.b64encode(ACCOUNT.encode()).decode()
        if fault == "badtoken":
            body = re.sub(rb"<d:sync-token>[^<]+</d:sync-token>",
                          b"<d:sync-token>http://radicale.org/ns/sync/" + b"0" * 64 + b"</d:sync-token>", body)
        status, out, data = ready if ready and "badtoken" not in taken else self.forward(body)
        # Servers name the DAV: namespace with a prefix of their choice or none.
        p = rb"(?:\w+:)?"
        given = re.search(rb"<(%s)sync-token>([^<]+)</\1sync-token>" % p, data)
        if given:
            with lock:
                first_tokens.setdefault(self.path, given.group(2))
        big = [f for f in taken if f.startswith("bigtoken:")]
        if big and given:
            huge = b"http://radicale.org/ns/sync/" + b"9" * (int(big[0][9:]) * MIB)
            data = data[: given.start(2)] + huge + data[given.end(2):]
        for name in taken:
            if name.startswith("home:"):
                origin = name[5:] if "/" in name[5:] else "http://127.0.0.1:" + name[5:]
                data = re.sub(rb"(<%saddressbook-home-set[^>]*>\s*<%shref>)(/[^<]*)" % (p, p),
                              rb"\g<1>%s\g<2>" % origin.encode(), data)
        if "nosync" in taken:
            data = re.sub(rb"<%ssupported-report>\s*<%sreport>\s*<%ssync-collection\s*/>\s*</%sreport>\s*</%ssupported-report>"
                          % (p, p, p, p, p), b"", data)
        if "empty" in taken:
            data = re.sub(rb"<(%s)response>.*?</\1response>" % p,
                          lambda m: b"" if re.search(rb"\.vcf</(?:\w+:)?href>", m.group(0)) else m.group(0), data, flags=re.S)
        if "noetag" in taken:
            data = re.sub(rb"<%sgetetag>[^<]*</%sgetetag>" % (p, p), b"", data)
        if "truncate" in taken:
            responses = list(re.finditer(rb"<(%s)response>.*?</\1response>" % p, data, re.S))
            prefix = responses[0].group(1) if responses else b""
            kept = b"".join(m.group(0) for m in responses[: len(responses) // 2])
            kept += b"<%sresponse><%shref>%s</%shref><%sstatus>HTTP/1.1 507 Insufficient Storage</%sstatus></%sresponse>" % (
                prefix, prefix, self.path.encode(), prefix, prefix, prefix, prefix)
            if responses:
                data = data[: responses[0].start()] + kept + data[responses[-1].end():]
        if fault == "cut":
            self.send_response(status)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if fault == "trickle":
            self.send_response(status)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            for i in range(len(data)):
                if not self.send(data[i:i + 1]):
                    break
                time.sleep(1)
            self.close_connection = True
            return
        if fault == "short":
            self.send_response(status)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.answer(status, out, data)

    def forward(self, body):
        """The upstream server's answer: status, headers and body."""
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection", "content-length", "accept-encoding")}
        upstream = http.client.HTTPConnection(*UPSTREAM, timeout=60)
        upstream.request(self.command, self.path, body=body, headers=headers)
        reply = upstream.getresponse()
        data = reply.read()
        out = {k: v for k, v in reply.getheaders()
               if k.lower() not in ("connection", "content-length", "transfer-encoding")}
        upstream.close()
        return reply.status, out, data

    def send(self, data):
        """False once the client has gone."""
        try:
            self.wfile.write(data)
            self.wfile.flush()
            return True
        except OSError as e:
            if e.errno in (errno.EPIPE, errno.ECONNRESET) or isinstance(e, (BrokenPipeError, ConnectionResetError)):
                return False
            raise

    def hostile(self, fault, token):
        """Answers the hostile faults itself; False for the faults that rewrite the server's reply."""
        head = b'<?xml version="1.0" encoding="utf-8"?>\n<d:multistatus xmlns:d="DAV:">'
        if fault == "servererror":
            self.answer(500, {}, b"Internal Server Error")
        elif fault == "backtoken":
            with lock:
                older = first_tokens.get(self.path, token)
            self.answer(207, {"Content-Type": "application/xml; charset=utf-8"},
                        head + b"<d:sync-token>" + older + b"</d:sync-token></d:multistatus>")
        elif fault == "deep":
            self.answer(207, {"Content-Type": "application/xml; charset=utf-8"},
                        head + b"<d:response>" + b"<d:prop>" * 100000 + b"</d:prop>" * 100000 + b"</d:response></d:multistatus>")
        elif fault == "endlessheader":
            self.wfile.write(b"HTTP/1.1 207 Multi-Status\r\nX-Pad: ")
            sent = 0
            while sent < MOST_SENT and self.send(b"a" * MIB):
                sent += MIB
            self.close_connection = True
        elif fault == "gzipbomb":
            self.answer(207, {"Content-Type": "application/xml; charset=utf-8", "Content-Encoding": "gzip"},
                        gzip_bomb())
        elif fault.startswith("many:"):
            self.answer(207, {"Content-Type": "application/xml; charset=utf-8"},
                        head + b"".join(RESPONSE % i for i in range(int(fault[5:]))) + b"</d:multistatus>")
        elif fault == "endless":
            self.send_response(207)
            self.send_header("Content-Type", "application/xml; charset=utf-8")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = head + b"".join(RESPONSE % i for i in range(2000))
            sent = 0
            while sent < MOST_SENT and self.send(b"%x\r\n%s\r\n" % (len(chunk), chunk)):
                sent += len(chunk)
                chunk = b"".join(RESPONSE % i for i in range(2000))
            self.close_connection = True
        elif fault.startswith("huge:"):
            length = int(fault[5:]) * MIB
            self.send_response(207)
            self.send_header("Content-Type", "application/xml; charset=utf-8")
            self.send_header("Content-Length", str(length))
            self.end_headers()
            block = b" " * MIB
            sent = 0
            if self.send(head):
                sent = len(head)
                while sent < length and self.send(block[: length - sent]):
                    sent += min(MIB, length - sent)
            self.close_connection = True
        else:
            return False
        return True

    do_GET = do_PUT = do_POST = do_DELETE = do_PROPFIND = do_REPORT = do_MKCOL = do_OPTIONS = handle_any
    do_PROPPATCH = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
