"""A client of `qz05 --lsp` for the tests and the benchmarks: one server
process, Content-Length framing over its pipes, and the messages it sent
that nobody took yet. Standard library only; every wait is bounded.
"""
import json
import os
import select
import subprocess
import time


class Client:
    """One server process and the messages it sent that nobody took yet."""

    def __init__(self, qz05, root, capabilities=None, options=None, cwd="/", timeout=20):
        self.proc = subprocess.Popen([qz05, "--lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=cwd)
        self.timeout = timeout
        self.buffer = b""
        self.pending = []
        self.next_id = 1
        self.root = root
        params = {"processId": os.getpid(), "rootUri": self.uri(""), "capabilities": capabilities or {}}
        if options is not None:
            params["initializationOptions"] = options
        self.result = self.request("initialize", params)
        self.notify("initialized", {})

    def uri(self, name):
        return "file://" + os.path.join(self.root, name) if name else "file://" + self.root

    def write(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def read_message(self, deadline):
        while True:
            end = self.buffer.find(b"\r\n\r\n")
            if end >= 0:
                header = self.buffer[:end].decode()
                length = int(header.split("Content-Length:")[1].split("\r\n")[0])
                if len(self.buffer) >= end + 4 + length:
                    body = self.buffer[end + 4:end + 4 + length]
                    self.buffer = self.buffer[end + 4 + length:]
                    return json.loads(body)
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no message from the server in time")
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise AssertionError("the server closed its output")
                self.buffer += chunk

    def wait_for(self, accept):
        """The first message (waiting or to come) that `accept` takes."""
        for i, m in enumerate(self.pending):
            if accept(m):
                return self.pending.pop(i)
        deadline = time.monotonic() + self.timeout
        while True:
            m = self.read_message(deadline)
            if accept(m):
                return m
            self.pending.append(m)

    def response(self, id_):
        return self.wait_for(lambda m: m.get("id") == id_ and "method" not in m)

    def request(self, method, params, error=False):
        id_ = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": id_, "method": method, "params": params})
        m = self.response(id_)
        if error:
            return m["error"]
        if "error" in m:
            raise AssertionError("%s failed: %s" % (method, m["error"]))
        return m["result"]

    def diagnostics(self, name, version=None):
        """The next diagnostics of a file (of that version of it, if given)."""
        m = self.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                          and m["params"]["uri"] == self.uri(name)
                          and (version is None or m["params"].get("version") == version))
        return m["params"]

    def at(self, name, line, character):
        return {"textDocument": {"uri": self.uri(name)}, "position": {"line": line, "character": character}}

    def open(self, name, text, version=1):
        self.notify("textDocument/didOpen", {"textDocument": {
            "uri": self.uri(name), "languageId": "qz05", "version": version, "text": text}})

    def dispose(self):
        """Ends the process if it still runs, and closes its pipes."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for stream in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            if not stream.closed:
                stream.close()

    def close(self):
        self.request("shutdown", None)
        self.notify("exit", None)
        code = self.proc.wait(timeout=self.timeout)
        self.proc.stdin.close()
        self.proc.stdout.close()
        self.stderr = self.proc.stderr.read().decode()
        self.proc.stderr.close()
        return code
