#!/usr/bin/python3
"""An FTP greeting that turns to TLS with a certificate of the kind asked for, for the refusal tests.

Listens on 127.0.0.1, port 0, and prints the port on the first line of its output. Each client gets "220",
then "234" to AUTH TLS, then the TLS handshake with the certificate; nothing after that. The certificate is
made at start: "self-signed" signs itself; "expired" is signed by the given authority and ran out a year ago.
"""

import argparse
import datetime
import ipaddress
import socket
import ssl
import tempfile
import threading

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID


def make_certificate(kind, ca_cert, ca_key, folder):
    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
    now = datetime.datetime.now(datetime.timezone.utc)
    issuer, signer = name, key
    start, end = now - datetime.timedelta(days=1), now + datetime.timedelta(days=30)
    if kind == "expired":
        with open(ca_cert, "rb") as data:
            issuer = x509.load_pem_x509_certificate(data.read()).subject
        with open(ca_key, "rb") as data:
            signer = serialization.load_pem_private_key(data.read(), password=None)
        start, end = now - datetime.timedelta(days=400), now - datetime.timedelta(days=365)
    builder = (
        x509.CertificateBuilder()
        .subject_name(name)
        .issuer_name(issuer)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(start)
        .not_valid_after(end)
        .add_extension(
            x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
            critical=False,
        )
    )
    certificate = builder.sign(signer, hashes.SHA256())
    cert_path, key_path = f"{folder}/cert.pem", f"{folder}/key.pem"
    with open(cert_path, "wb") as out:
        out.write(certificate.public_bytes(serialization.Encoding.PEM))
    with open(key_path, "wb") as out:
        out.write(
            key.private_bytes(
                serialization.Encoding.PEM,
                serialization.PrivateFormat.PKCS8,
                serialization.NoEncryption(),
            )
        )
    return cert_path, key_path


def serve(client, context):
    try:
        client.sendall(b"220 ready\r\n")
        client.recv(1024)
        client.sendall(b"234 go ahead\r\n")
        with context.wrap_socket(client, server_side=True) as secured:
            secured.recv(1024)
    except (OSError, ssl.SSLError):
        pass
    finally:
        client.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kind", choices=["self-signed", "expired"], required=True)
    parser.add_argument("--ca-cert")
    parser.add_argument("--ca-key")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        cert, key = make_certificate(args.kind, args.ca_cert, args.ca_key, folder)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen()
        print(listener.getsockname()[1], flush=True)
        while True:
            client, _ = listener.accept()
            threading.Thread(target=serve, args=(client, context), daemon=True).start()


if __name__ == "__main__":
    main()
