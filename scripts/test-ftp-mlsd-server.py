#!/usr/bin/python3
"""FTP server with MLSD and explicit TLS (AUTH TLS required) for the back-end tests.

Started by scripts/test-servers.sh; serves one account from a password file, on 127.0.0.1 only. The
process runs as root and switches its effective user and group to the account's for every file operation,
so files it writes belong to the account, as they would with a system FTP daemon. Every command and reply
is written to the log (the PASS argument is masked).
"""

import argparse
import logging
import os
import pwd

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


class AccountAuthorizer(DummyAuthorizer):
    """One account whose file operations run with that account's user and group ids."""

    def __init__(self, user, password, root):
        super().__init__()
        entry = pwd.getpwnam(user)
        self._uid, self._gid = entry.pw_uid, entry.pw_gid
        self.add_user(user, password, root, perm="elradfmwMT")

    def impersonate_user(self, username, password):
        os.setegid(self._gid)
        os.seteuid(self._uid)

    def terminate_impersonation(self, username):
        os.seteuid(0)
        os.setegid(0)


class DataHandler(TLS_DTPHandler):
    """Data connection that a client may open and secure before it sends the transfer command.

    The stock handler closes a data connection that turns readable before a transfer starts, which cuts
    the TLS handshake of clients (curl among them) that connect right after EPSV/PASV.
    """

    def readable(self):
        return self._ssl_accepting or super().readable()


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password-file", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--passive-ports", required=True, help="FIRST-LAST")
    parser.add_argument("--log", required=True)
    return parser.parse_args()


def main():
    args = parse_arguments()
    with open(args.password_file) as f:
        password = f.read().strip()
    os.setgroups([])

    log = logging.getLogger("pyftpdlib")
    handler = logging.FileHandler(args.log)
    handler.setFormatter(logging.Formatter("%(asctime)s [pid %(process)d] %(message)s"))
    log.addHandler(handler)
    log.setLevel(logging.DEBUG)

    first, last = (int(x) for x in args.passive_ports.split("-"))
    TLS_FTPHandler.authorizer = AccountAuthorizer(args.user, password, args.root)
    TLS_FTPHandler.certfile = args.cert
    TLS_FTPHandler.keyfile = args.key
    # Clients resume the control connection's TLS session on data connections; OpenSSL refuses resumption
    # (and drops the connection) unless the server context has a session id context.
    TLS_FTPHandler.get_ssl_context().set_session_id(b"corvane-test-ftp")
    TLS_FTPHandler.tls_control_required = True
    TLS_FTPHandler.tls_data_required = True
    TLS_FTPHandler.dtp_handler = DataHandler
    TLS_FTPHandler.passive_ports = range(first, last + 1)
    TLS_FTPHandler.banner = "Corvane test FTP (MLSD, explicit TLS)"

    server = FTPServer((args.host, args.port), TLS_FTPHandler)
    server.max_cons = 64
    server.serve_forever()


if __name__ == "__main__":
    main()
