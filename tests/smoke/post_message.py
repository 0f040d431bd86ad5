#!/usr/bin/env python3
"""Posts one message to a listening copy, as a peer does: one connection, the sender field and
the text each as four decimal digits of length and the bytes, then the 16-byte acknowledgement.

As a module (the test scripts put this folder on PYTHONPATH):
    post(sender, text, timeout=5.0) -> the bytes answered (ACK when acknowledged)
Text arguments (str) go out as code page 932 bytes; bytes go out as they are.

On the command line:
    post_message.py SENDER TEXT     exit code 0 when acknowledged
"""
import socket
import sys

ACK = b"OK" + b" " * 14


def _bytes(field):
    return field.encode("cp932") if isinstance(field, str) else field


def post(sender, text, host="127.0.0.1", port=6711, timeout=5.0):
    sender, text = _bytes(sender), _bytes(text)
    with socket.create_connection((host, port), timeout=timeout) as connection:
        connection.sendall(b"%04d%s%04d%s" % (len(sender), sender, len(text), text))
        reply = b""
        while len(reply) < len(ACK):
            chunk = connection.recv(len(ACK) - len(reply))
            if not chunk:
                break
            reply += chunk
    return reply


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: post_message.py SENDER TEXT")
    sys.exit(0 if post(sys.argv[1], sys.argv[2]) == ACK else 1)
