#!/usr/bin/env python3
"""Soak of `cellvet mcp`: many mixed requests through one server process.

Checks that every request is answered, in order, and compares the server's
resident memory after the first 100 replies with the memory after the last.
Usage: bench/mcp_soak.py CELLVET_BINARY WORKBOOK [REQUESTS]
"""
import json
import subprocess
import sys
import threading
import time


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def requests(workbook, count):
    """(line, expected id or None for a framing error) in sending order."""
    kinds = [
        lambda i: {"jsonrpc": "2.0", "id": i, "method": "ping"},
        lambda i: {"jsonrpc": "2.0", "id": i, "method": "tools/list"},
        lambda i: {"jsonrpc": "2.0", "id": i, "method": "tools/call",
                   "params": {"name": "list_sheets", "arguments": {"file": workbook}}},
        lambda i: {"jsonrpc": "2.0", "id": i, "method": "tools/call",
                   "params": {"name": "audit_workbook", "arguments": {"file": workbook}}},
        None,  # malformed
    ]
    malformed = [b'{"id":', b"\xff\xfe", b"[" * 10000]
    for i in range(count):
        kind = kinds[i % len(kinds)]
        if kind is None:
            yield malformed[(i // len(kinds)) % len(malformed)] + b"\n", None
        else:
            yield json.dumps(kind(i), separators=(",", ":")).encode() + b"\n", i


def main():
    binary, workbook = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    plan = list(requests(workbook, count))
    server = subprocess.Popen([binary, "mcp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def feed():
        for line, _ in plan:
            server.stdin.write(line)
        server.stdin.close()

    start = time.monotonic()
    threading.Thread(target=feed, daemon=True).start()
    rss_100 = rss_end = 0
    tool_errors = 0
    for n, (_, expected_id) in enumerate(plan, 1):
        reply = json.loads(server.stdout.readline())
        if expected_id is None:
            assert reply["error"]["code"] == -32700 and "id" not in reply, reply
        else:
            assert reply["id"] == expected_id, (reply.get("id"), expected_id)
            tool_errors += bool(reply["result"].get("isError"))
        if n == 100:
            rss_100 = rss_kib(server.pid)
    rss_end = rss_kib(server.pid)
    elapsed = time.monotonic() - start
    assert server.stdout.read() == b"", "output after the last reply"
    assert server.wait() == 0
    growth = (rss_end - rss_100) / rss_100 * 100
    print(f"{count} requests in {elapsed:.2f} s: {count / elapsed:.0f} requests/s; "
          f"tool calls flagged isError: {tool_errors}")
    print(f"RSS after 100 replies: {rss_100} KiB; after {count}: {rss_end} KiB ({growth:+.1f} %)")
    if growth > 10:
        sys.exit("resident memory grew by more than 10 %")


if __name__ == "__main__":
    main()
