"""A proxy in front of a CardDAV server that makes the faults real servers show, on request.

Usage: dav_proxy.py UPSTREAM_PORT [USER:PASSWORD [CERT KEY]]. Prints the port it listens on
(127.0.0.1), then serves, over TLS with CERT and KEY when given. dav_proxy.py --tunnel: an HTTP proxy
that takes every CONNECT HOST:PORT to 127.0.0.1:PORT, so that any host name a test makes up is this
machine without asking a name server (its log has a CONNECT line for each).
GET /__log answers every request received since the last call, one a line: the method,
the path and the Authorization header as it came ("-" for none).
POST /__fault with "NAME COUNT [listing|multiget|any]" arms a fault for the next COUNT matching
requests (COUNT -1: for ever; of the rewriting faults, all armed ones apply); POST /__fault with "clear" disarms all. GET /__stats answers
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
"""

import base64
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

TUNNEL = sys.argv[1] == "--tunnel"
UPSTREAM = ("127.0.0.1", 0 if TUNNEL else int(sys.argv[1]))
lock = threading.Lock()
faults = []  # [name, count, kind]
stats = {"requests": 0, "maxhrefs": 0}
log = []
ACCOUNT = sys.argv[2] if len(sys.argv) > 2 else ":"
REALM = "pelnova-test"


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


def take_faults(kind):
    taken = []
    with lock:
        for fault in faults:
            name, count, wanted = fault
            if count != 0 and wanted in ("any", kind):
                if count > 0:
                    fault[1] -= 1
                taken.append(name)
    return taken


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
            log.append((self.command, self.path, self.headers.get("Authorization") or "-"))
            stats["requests"] += 1
            if kind == "multiget":
                stats["maxhrefs"] = max(stats["maxhrefs"], body.count(b"<d:href>"))
        ready = None
        if not self.headers.get("Authorization") and not armed("digest"):
            ready = self.forward(body)
            if ready[0] == 401:
                return self.answer(*ready)
        taken = take_faults(kind)
        fault = taken[0] if taken else None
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
        if "nosync" in taken:
            data = re.sub(rb"<%ssupported-report>\s*<%sreport>\s*<%ssync-collection\s*/>\s*</%sreport>\s*</%ssupported-report>"
                          % (p, p, p, p, p), b"", data)
        for fault in taken:
            if fault.startswith("home:"):
                origin = fault[5:] if "/" in fault[5:] else "http://127.0.0.1:" + fault[5:]
                data = re.sub(rb"(<%saddressbook-home-set[^>]*>\s*<%shref>)(/[^<]*)" % (p, p),
                              rb"\g<1>%s\g<2>" % origin.encode(), data)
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

    do_GET = do_PUT = do_POST = do_DELETE = do_PROPFIND = do_REPORT = do_MKCOL = do_OPTIONS = handle_any
    do_PROPPATCH = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
