#!/usr/bin/python3
"""Baseline of the link-list benchmark: html.parser extracting <a href>,
<area href> and <img src> (with <base href> and relative addresses made
absolute) from the files named in argv[1]. Prints MB/s on stdout and writes
the raw lists, one file per line as JSON, to argv[2]."""
import json
import sys
import time
from html.parser import HTMLParser
from urllib.parse import urljoin

WS = " \t\n\f\r"


class Links(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.raw = []  # (kind, value)
        self.base = None

    def handle_starttag(self, tag, attrs):
        if tag in ("a", "area", "img", "base"):
            want = "src" if tag == "img" else "href"
            for k, v in attrs:
                if k == want and v is not None:
                    v = v.strip(WS)
                    if tag == "base":
                        if self.base is None:
                            self.base = v
                    else:
                        self.raw.append(("i" if tag == "img" else "a", v))
                    break

    handle_startendtag = handle_starttag


def extract(text, url):
    p = Links()
    p.feed(text)
    p.close()
    base = urljoin(url, p.base) if p.base is not None else url
    anchors = [urljoin(base, v) for k, v in p.raw if k == "a"]
    images = [urljoin(base, v) for k, v in p.raw if k == "i"]
    return p, anchors, images


def main():
    names = [l.rstrip("\n") for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
    root = sys.argv[3]
    texts = [(n, open(n, "rb").read()) for n in names]
    total = sum(len(b) for _, b in texts)
    out = open(sys.argv[2], "w", encoding="utf-8")
    start = time.perf_counter()
    results = []
    for n, b in texts:
        url = "http://docs.test/" + n[len(root):].lstrip("/")
        results.append(extract(b.decode("utf-8", "replace"), url))
    elapsed = time.perf_counter() - start
    for p, anchors, images in results:
        out.write(json.dumps({"a": [v for k, v in p.raw if k == "a"], "i": [v for k, v in p.raw if k == "i"],
                              "ra": anchors, "ri": images}) + "\n")
    print("%.3f" % (total / elapsed / 1e6))


if __name__ == "__main__":
    main()
