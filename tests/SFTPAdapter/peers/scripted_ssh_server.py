#!/usr/bin/python3
"""A small SSH server that misbehaves on purpose, for the sign-in and handshake tests.

Usage: scripted_ssh_server.py MODE [--host-key KIND] [--kex NAME] [--delay SECONDS] [--log FILE]

It listens on 127.0.0.1 on a port the system picks, prints that port on the first line of its output and
its host key's fingerprint ("SHA256:" and the unpadded Base64 of the key's SHA-256) on the second, and
serves every connection until it is killed. KIND is the kind of host key it presents: ecdsa256 (the
default), ecdsa384, ecdsa521, dss or rsa. --kex limits the key exchange to that one method; --delay waits
that long after accepting a connection before it speaks. With --log it appends the line "connection" to
FILE for every connection it accepts. MODE decides the keyboard-interactive exchange:

  nine-prompts    one round of nine prompts; fails afterwards
  many-rounds     a new one-prompt round after every answer, twelve rounds, then fails
  empty-rounds    six rounds without prompts, then one round with a prompt, then fails
  accept-anything one round of three prompts; any answers sign the user in
  hostile-text    one round whose texts carry control characters, invalid UTF-8 and a 5000-byte prompt;
                  signs in when every answer is "open sesame"
  silent-sign-in  completes the handshake and then answers nothing more, as a server that hangs at the
                  sign-in; appends the line "sign-in" to the --log file when the sign-in's first request came
  odd-names       signs in with any password and serves SFTP over a fixed tree: /tree holds the file
                  a.txt and the folder sub, and /tree/sub lists first.txt, then the names "" (empty), "../x"
                  and "a/b", then last.txt, all in one answer
"""
import argparse
import base64
import hashlib
import socket
import stat
import threading
import time

import paramiko

HOSTILE_NAME = b"Bank\tof\rTrust\x1b[31m\xe2\x80\xaeevil"
HOSTILE_INSTRUCTION = b"line one\nline two\x07\xff end"
HOSTILE_PROMPT = b"Password\x00:" + b"x" * 5000


def make_host_key(kind):
    if kind == "ecdsa256":
        return paramiko.ECDSAKey.generate(bits=256)
    if kind == "ecdsa384":
        return paramiko.ECDSAKey.generate(bits=384)
    if kind == "ecdsa521":
        return paramiko.ECDSAKey.generate(bits=521)
    if kind == "dss":
        return paramiko.DSSKey.generate(bits=1024)
    if kind == "rsa":
        return paramiko.RSAKey.generate(bits=2048)
    raise SystemExit("unknown host key kind " + kind)


ODD_TREE = {
    "/tree": [("a.txt", "file"), ("sub", "folder")],
    "/tree/sub": [("first.txt", "file"), ("", "file"), ("../x", "file"), ("a/b", "file"), ("last.txt", "file")],
}


def odd_attributes(name, kind):
    attributes = paramiko.SFTPAttributes()
    attributes.filename = name
    attributes.st_mode = (stat.S_IFDIR | 0o755) if kind == "folder" else (stat.S_IFREG | 0o644)
    attributes.st_size = 0 if kind == "folder" else 3
    attributes.st_mtime = 1700000000
    return attributes


class OddNamesFolders(paramiko.SFTPServerInterface):
    def list_folder(self, path):
        if path not in ODD_TREE:
            return paramiko.SFTP_NO_SUCH_FILE
        return [odd_attributes(name, kind) for name, kind in ODD_TREE[path]]

    def stat(self, path):
        if path in ODD_TREE or path == "/":
            return odd_attributes(path.rsplit("/", 1)[-1], "folder")
        return paramiko.SFTP_NO_SUCH_FILE

    lstat = stat


class ScriptedServer(paramiko.ServerInterface):
    def __init__(self, mode, log=None):
        self.mode = mode
        self.log = log
        self.rounds = 0

    def get_allowed_auths(self, username):
        if self.mode == "silent-sign-in":
            if self.log:
                with open(self.log, "a") as log:
                    log.write("sign-in\n")
            threading.Event().wait()
        if self.mode == "odd-names":
            return "password"
        return "keyboard-interactive"

    def check_auth_password(self, username, password):
        return paramiko.AUTH_SUCCESSFUL if self.mode == "odd-names" else paramiko.AUTH_FAILED

    def check_channel_request(self, kind, chanid):
        if self.mode == "odd-names" and kind == "session":
            return paramiko.OPEN_SUCCEEDED
        return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED

    def check_auth_interactive(self, username, submethods):
        return self.next_round(None)

    def check_auth_interactive_response(self, responses):
        return self.next_round(list(responses))

    def next_round(self, responses):
        self.rounds += 1
        first = responses is None
        if self.mode == "nine-prompts":
            if first:
                return paramiko.InteractiveQuery("nine", "", *[f"question {i}" for i in range(1, 10)])
            return paramiko.AUTH_FAILED
        if self.mode == "many-rounds":
            if self.rounds <= 12:
                return paramiko.InteractiveQuery("round", "", f"question {self.rounds}")
            return paramiko.AUTH_FAILED
        if self.mode == "empty-rounds":
            if self.rounds <= 6:
                return paramiko.InteractiveQuery("quiet", "")
            if self.rounds == 7:
                return paramiko.InteractiveQuery("loud", "", "question")
            return paramiko.AUTH_FAILED
        if self.mode == "accept-anything":
            if first:
                return paramiko.InteractiveQuery("three", "", "one", "two", ("three", False))
            return paramiko.AUTH_SUCCESSFUL
        if self.mode == "hostile-text":
            if first:
                query = paramiko.InteractiveQuery(HOSTILE_NAME, HOSTILE_INSTRUCTION)
                query.add_prompt(HOSTILE_PROMPT, False)
                return query
            if responses == ["open sesame"]:
                return paramiko.AUTH_SUCCESSFUL
            return paramiko.AUTH_FAILED
        return paramiko.AUTH_FAILED


def serve(connection, arguments, host_key):
    time.sleep(arguments.delay)
    transport = paramiko.Transport(connection)
    transport.add_server_key(host_key)
    if arguments.kex:
        transport.get_security_options().kex = [arguments.kex]
    if arguments.mode == "odd-names":
        transport.set_subsystem_handler("sftp", paramiko.SFTPServer, OddNamesFolders)
    try:
        transport.start_server(server=ScriptedServer(arguments.mode, arguments.log))
        channel = transport.accept(30)
        if arguments.mode == "odd-names":
            while transport.is_active():
                time.sleep(0.05)
        elif channel is not None:
            channel.close()
    except Exception:
        pass
    finally:
        transport.close()


def fingerprint(key):
    digest = hashlib.sha256(key.asbytes()).digest()
    return "SHA256:" + base64.b64encode(digest).decode().rstrip("=")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode")
    parser.add_argument("--host-key", default="ecdsa256")
    parser.add_argument("--kex")
    parser.add_argument("--delay", type=float, default=0)
    parser.add_argument("--log")
    arguments = parser.parse_args()
    host_key = make_host_key(arguments.host_key)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    print(fingerprint(host_key), flush=True)
    while True:
        connection, _ = listener.accept()
        if arguments.log:
            with open(arguments.log, "a") as log:
                log.write("connection\n")
        threading.Thread(target=serve, args=(connection, arguments, host_key), daemon=True).start()


if __name__ == "__main__":
    main()
