#!/usr/bin/python3
"""Python's smtplib and poplib moving the same 2 MB fax over STARTTLS/STLS, timed inside the
script (interpreter start-up excluded), for the mail transfer benchmark.

python_transfer.py smtp PORT CAFILE USER PASSWORD FILE   prints the seconds of one send
python_transfer.py pop3 PORT CAFILE USER PASSWORD        prints the seconds to read message 1
"""
import email
import email.policy
import poplib
import smtplib
import ssl
import sys
import time
from email.message import EmailMessage


def main():
    kind, port, cafile, user, password = sys.argv[1:6]
    context = ssl.create_default_context(cafile=cafile)
    if kind == "smtp":
        with open(sys.argv[6], "rb") as f:
            data = f.read()
        start = time.perf_counter()
        message = EmailMessage()
        message["From"] = message["To"] = "fax@localhost"
        message["Subject"] = "pelmar: fax"
        message.set_content("text")
        message.add_attachment(data, maintype="image", subtype="tiff", filename="fax.tif")
        with smtplib.SMTP("localhost", int(port)) as client:
            client.starttls(context=context)
            client.login(user, password)
            client.send_message(message)
    else:
        start = time.perf_counter()
        client = poplib.POP3("localhost", int(port))
        client.stls(context=context)
        client.user(user)
        client.pass_(password)
        _, lines, _ = client.retr(1)
        message = email.message_from_bytes(b"\r\n".join(lines), policy=email.policy.default)
        for part in message.iter_attachments():
            part.get_payload(decode=True)
        client.quit()
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
