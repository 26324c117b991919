#!/usr/bin/python3
"""Starts irzplus-standin on the Linux side for Windows test programs running under Wine.

A Windows program under Wine can start a Linux program, but gets no handle to wait for or
end it, nor its output. StandinProcess of the Windows build therefore asks this broker over
a loopback connection instead:

    -> {"token": T, "folder": "/tmp/kv-standin-...", "makeCert": true, "args": [...]}\\n
    <- the stand-in's first line ("listening on https://127.0.0.1:PORT")
    ... the connection stays open while the stand-in runs ...
    -> end of the client's sending side (or the client's end): the stand-in is stopped
    <- "stopped\\n", then the broker closes the connection

Only the stand-in and make-cert.sh given on the command line are run, only for a folder
named /tmp/kv-standin-*, and only for a client that knows the token of the environment
(KV_STANDIN_BROKER_TOKEN). The first line on standard output is the port. The broker ends
with its parent (the wine-run.sh of one test program).

Usage: standin-broker.py STANDIN MAKE_CERT
"""

import ctypes
import json
import os
import signal
import socket
import subprocess
import sys
import threading

STANDIN, MAKE_CERT = sys.argv[1], sys.argv[2]
TOKEN = os.environ["KV_STANDIN_BROKER_TOKEN"]
FOLDER_PREFIX = "/tmp/kv-standin-"


def end_with_parent():
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def serve(conn):
    with conn:
        stream = conn.makefile("rb")
        request = json.loads(stream.readline())
        folder = os.path.realpath(request["folder"])
        if request.get("token") != TOKEN or not folder.startswith(FOLDER_PREFIX) or not os.path.isdir(folder):
            conn.sendall(b"refused\n")
            return
        if request.get("makeCert"):
            subprocess.run(["/bin/sh", MAKE_CERT, folder], check=True)
        with open(os.path.join(folder, "stderr.txt"), "wb") as err:
            # The stand-in ends with this thread, and so with the broker.
            proc = subprocess.Popen([STANDIN, *map(str, request["args"])], stdout=subprocess.PIPE,
                                    stderr=err, preexec_fn=end_with_parent)
        try:
            conn.sendall(proc.stdout.readline() or b"exited\n")
            while conn.recv(4096):
                pass
        finally:
            proc.terminate()
            proc.wait()
        conn.sendall(b"stopped\n")


def main():
    # End with the parent, like StandinProcess' children on Linux.
    end_with_parent()
    if os.getppid() == 1:
        return
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
