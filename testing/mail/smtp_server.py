#!/usr/bin/python3
"""A real SMTP server for the mail tests, on 127.0.0.1 only: STARTTLS on one port, implicit TLS
on another, AUTH only after TLS, every accepted message delivered into a maildir. Refusals are
set per recipient (RCPT) and by size (DATA), and every AUTH attempt is logged with whether TLS
was on, so tests can prove no credentials travelled in the clear.

Usage: smtp_server.py PORT TLS_PORT CERT KEY MAILDIR USER PASSWORD LOG [REFUSE...]
REFUSE: "rcpt:ADDRESS:CODE TEXT" or "size:BYTES:CODE TEXT".
"""
import mailbox
import os
import signal
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def main():
    port, tls_port, cert, key, maildir, user, password, log_path = sys.argv[1:9]
    refusals = sys.argv[9:]
    log = open(log_path, "a", buffering=1)
    box = mailbox.Maildir(maildir, create=True)
    lock = threading.Lock()

    def refusal(kind, value):
        for r in refusals:
            k, _, rest = r.partition(":")
            arg, _, reply = rest.partition(":")
            if k == kind and (kind == "rcpt" and arg == value or
                              kind == "size" and int(value) > int(arg)):
                return reply
        return None

    class Handler:
        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            reply = refusal("rcpt", address)
            if reply:
                return reply
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            reply = refusal("size", str(len(envelope.original_content)))
            if reply:
                return reply
            with lock:
                key = box.add(envelope.original_content)
                # The mailbox belongs to the mail server's user, which may not be ours.
                owner = os.stat(maildir)
                path = os.path.join(maildir, "new", key)
                os.chown(path, owner.st_uid, owner.st_gid)
            log.write("DELIVERED from=%s to=%s bytes=%d\n" % (
                envelope.mail_from, ",".join(envelope.rcpt_tos), len(envelope.original_content)))
            return "250 Message accepted for delivery"

    def authenticator_for(implicit_tls):
        def authenticator(server, session, envelope, mechanism, auth_data):
            tls = implicit_tls or session.ssl is not None
            ok = (auth_data.login.decode() == user and auth_data.password.decode() == password)
            log.write("AUTH %s tls=%s ok=%s\n" % (mechanism, "yes" if tls else "no", ok))
            # handled=False: the server answers 535 itself.
            return AuthResult(success=ok and tls, handled=False)
        return authenticator

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    starttls = Controller(Handler(), hostname="127.0.0.1", port=int(port), tls_context=context,
                          require_starttls=True, auth_required=True, auth_require_tls=True,
                          authenticator=authenticator_for(False))
    # On the implicit TLS port every connection is encrypted, but aiosmtpd only counts STARTTLS
    # as TLS for its own AUTH check.
    implicit = Controller(Handler(), hostname="127.0.0.1", port=int(tls_port),
                          ssl_context=context, auth_required=True, auth_require_tls=False,
                          authenticator=authenticator_for(True))
    starttls.start()
    implicit.start()
    log.write("READY\n")
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    stop.wait()
    starttls.stop()
    implicit.stop()


if __name__ == "__main__":
    main()
