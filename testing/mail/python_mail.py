#!/usr/bin/python3
"""Python's own e-mail library as an independent judge for the mail tests.

python_mail.py read MESSAGE          prints "name<TAB>size<TAB>sha256" for each attachment,
                                      then "subject<TAB>..." (exit 1 when it is not MIME)
python_mail.py make OUT FILE NAME     writes a mail with FILE attached as NAME (RFC 2231 for
                                      non-ASCII names) and a KOI8-R subject
"""
import email
import email.policy
import hashlib
import sys
from email.header import Header
from email.message import EmailMessage


def read(path):
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    if not message.is_multipart():
        return 1
    for part in message.iter_attachments():
        data = part.get_payload(decode=True) or b""
        print("%s\t%d\t%s" % (part.get_filename(), len(data), hashlib.sha256(data).hexdigest()))
    print("subject\t%s" % message["subject"])
    return 0


def make(out, path, name):
    message = EmailMessage(policy=email.policy.SMTP)
    message["From"] = "sender@example.org"
    message["To"] = "fax@localhost"
    message["Subject"] = "SUBJECT-PLACEHOLDER"
    message.set_content("Текст письма", charset="utf-8")
    with open(path, "rb") as f:
        data = f.read()
    message.add_attachment(data, maintype="image", subtype="tiff",
                           filename=("utf-8", "", name))
    # The subject in KOI8-R encoded words, as older Russian mail programs write it.
    subject = Header("pelmar: fax Факс для отдела", "koi8-r").encode().encode("ascii")
    with open(out, "wb") as f:
        f.write(message.as_bytes().replace(b"SUBJECT-PLACEHOLDER", subject, 1))
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "read":
        sys.exit(read(sys.argv[2]))
    sys.exit(make(sys.argv[2], sys.argv[3], sys.argv[4]))
