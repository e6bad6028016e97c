#!/usr/bin/python3
"""Reads every message a test SMTP server stored in a maildir and prints
them as JSON, oldest first, as Python's email package understands them:
headers (decoded), the envelope the server saw, each leaf part's type,
charset, transfer encoding, decoded text or sha256 of the decoded bytes,
and the parser's defects.

    smtp_parse.py MAILDIR
"""
import email
import email.header
import email.policy
import email.utils
import hashlib
import json
import mailbox
import os
import re
import sys


def part_info(part):
    info = {
        "content_type": part.get_content_type(),
        "charset": part.get_content_charset(),
        "cte": part.get("Content-Transfer-Encoding"),
        "filename": part.get_filename(),
        "raw_content_type": part.get("Content-Type"),
        "defects": [type(d).__name__ for d in part.defects],
    }
    payload = part.get_payload(decode=True) or b""
    if part.get_content_maintype() == "text":
        info["text"] = payload.decode(part.get_content_charset() or "ascii")
    info["size"] = len(payload)
    info["sha256"] = hashlib.sha256(payload).hexdigest()
    return info


def rfc2047_display_name(raw_from):
    """The From field's display name decoded strictly as RFC 2047 says:
    the blanks between two encoded words are no part of the text (the
    default policy keeps them inside a phrase)."""
    if raw_from is None:
        return None
    unfolded = re.sub(r"\r?\n[ \t]", " ", raw_from)
    name, _ = email.utils.parseaddr(unfolded)
    return str(email.header.make_header(email.header.decode_header(name)))


def main():
    md = mailbox.Maildir(sys.argv[1], factory=None, create=False)
    keys = sorted(md.keys(), key=lambda k: os.path.getmtime(os.path.join(sys.argv[1], md._lookup(k))))
    out = []
    for key in keys:
        with md.get_file(key) as f:
            raw = f.read()
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        sender = msg["From"].addresses[0] if msg["From"] and msg["From"].addresses else None
        entry = {
            "from_name": sender.display_name if sender else None,
            "from_addr": sender.addr_spec if sender else None,
            "from_name_rfc2047": rfc2047_display_name(
                email.message_from_bytes(raw, policy=email.policy.compat32)["From"]),
            "to": [a.addr_spec for a in msg["To"].addresses] if msg["To"] else [],
            "subject": str(msg["Subject"]) if msg["Subject"] is not None else None,
            "headers": [[k, str(v)] for k, v in msg.items()],
            "raw_headers": [[k, v] for k, v in email.message_from_bytes(raw, policy=email.policy.compat32).items()],
            "mail_from": msg.get("X-MailFrom"),
            "rcpt_tos": [r.strip() for r in (msg.get("X-RcptTo") or "").split(",") if r.strip()],
            "multipart": msg.is_multipart(),
            "content_type": msg.get_content_type(),
            "boundary": msg.get_boundary(),
            "defects": [type(d).__name__ for d in msg.defects],
            "parts": [part_info(p) for p in msg.walk() if not p.is_multipart()],
            "preamble": msg.preamble,
        }
        out.append(entry)
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
