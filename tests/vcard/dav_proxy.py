"""A proxy in front of a CardDAV server that makes the faults real servers show, on request.

Usage: dav_proxy.py UPSTREAM_PORT. Prints the port it listens on (127.0.0.1), then serves.
POST /__fault with "NAME COUNT [listing|multiget|any]" arms a fault for the next COUNT matching
requests (COUNT -1: for ever; of the rewriting faults, all armed ones apply); POST /__fault with "clear" disarms all. GET /__stats answers
"requests N\nmaxhrefs M\n" and resets them.
Faults: noetag (listings lose their ETags), truncate (half a listing and a 507 for the
collection), badtoken (the sync token sent is replaced by one the server never gave), busy:S
(503 with Retry-After: S), toomany:S (the same with 429), offsite (a redirect to another host
name), stall (no answer for 20 s), cut (half the reply, then the connection closed although the length
said more), short (half the reply without a length, then closed), nosync (the collection does
not offer sync-collection).
empty: listings show no cards, as an address book that looks empty for a moment.
"""

import http.client
import http.server
import re
import sys
import threading
import time

UPSTREAM = ("127.0.0.1", int(sys.argv[1]))
lock = threading.Lock()
faults = []  # [name, count, kind]
stats = {"requests": 0, "maxhrefs": 0}


def kind_of(method, headers, body):
    if method == "REPORT" and b"addressbook-multiget" in body:
        return "multiget"
    if (method == "REPORT" and b"sync-collection" in body) or (
            method == "PROPFIND" and headers.get("Depth") == "1"):
        return "listing"
    return "other"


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

    def handle_any(self):
        body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
        if self.path.startswith("/__"):
            return self.control(body)
        kind = kind_of(self.command, self.headers, body)
        with lock:
            stats["requests"] += 1
            if kind == "multiget":
                stats["maxhrefs"] = max(stats["maxhrefs"], body.count(b"<d:href>"))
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
        if fault == "badtoken":
            body = re.sub(rb"<d:sync-token>[^<]+</d:sync-token>",
                          b"<d:sync-token>http://radicale.org/ns/sync/" + b"0" * 64 + b"</d:sync-token>", body)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection", "content-length", "accept-encoding")}
        upstream = http.client.HTTPConnection(*UPSTREAM, timeout=60)
        upstream.request(self.command, self.path, body=body, headers=headers)
        reply = upstream.getresponse()
        data = reply.read()
        out = {k: v for k, v in reply.getheaders()
               if k.lower() not in ("connection", "content-length", "transfer-encoding")}
        upstream.close()
        # Servers name the DAV: namespace with a prefix of their choice or none.
        p = rb"(?:\w+:)?"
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
            self.send_response(reply.status)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if fault == "short":
            self.send_response(reply.status)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.answer(reply.status, out, data)

    do_GET = do_PUT = do_POST = do_DELETE = do_PROPFIND = do_REPORT = do_MKCOL = do_OPTIONS = handle_any
    do_PROPPATCH = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
