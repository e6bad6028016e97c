#!/usr/bin/python3
"""Baselines of the link-list benchmark: html.parser, and lxml's libxml2
HTML parser, extracting <a href>, <area href> and <img src> (with <base
href> and relative addresses made absolute) from the files named in
argv[1]. Prints the MB/s of each on stdout (html.parser first) and writes
html.parser's raw lists, one file per line as JSON, to argv[2]."""
import json
import sys
import time
from html.parser import HTMLParser
from urllib.parse import urljoin

from lxml import etree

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


def extract_lxml(data, url):
    doc = etree.fromstring(data, etree.HTMLParser())
    anchors, images, base = [], [], None
    if doc is None:
        return anchors, images
    raw = []
    for el in doc.iter("a", "area", "img", "base"):
        v = el.get("src" if el.tag == "img" else "href")
        if v is None:
            continue
        v = v.strip(WS)
        if el.tag == "base":
            if base is None:
                base = v
        else:
            raw.append((el.tag == "img", v))
    b = urljoin(url, base) if base is not None else url
    for is_img, v in raw:
        (images if is_img else anchors).append(urljoin(b, v))
    return anchors, images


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
    start = time.perf_counter()
    n = 0
    for name, b in texts:
        url = "http://docs.test/" + name[len(root):].lstrip("/")
        n += len(extract_lxml(b, url)[0])
    lxml_elapsed = time.perf_counter() - start
    for p, anchors, images in results:
        out.write(json.dumps({"a": [v for k, v in p.raw if k == "a"], "i": [v for k, v in p.raw if k == "i"],
                              "ra": anchors, "ri": images}) + "\n")
    print("%.3f %.3f" % (total / elapsed / 1e6, total / lxml_elapsed / 1e6))


if __name__ == "__main__":
    main()
