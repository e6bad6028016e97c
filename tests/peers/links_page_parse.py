#!/usr/bin/python3
"""Reads an exported links page with Python's own HTML parser and prints
what a reader of the page gets, as JSON:

  charset   the charset the page declares
  title     the text of <title>
  heading   the text of the page heading (the anchor named Top)
  toc       the category list: [{"href", "text"}]
  rows      the table rows in order: {"kind": "heading", "name", "text"},
            {"kind": "link", "href" (null without a link), "title",
            "description"} or {"kind": "return", "href"}
  tags      every start tag name seen
  isolated  the text of each <bdi> element, in page order
  bare      the texts of the body outside any <bdi>, stripped, empty ones
            left out
"""
import json
import sys
from html.parser import HTMLParser


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = {"charset": None, "title": "", "heading": "", "toc": [], "rows": [], "tags": [],
                    "isolated": [], "bare": []}
        self.in_title = False
        self.in_heading = False
        self.in_table = False
        self.anchor = None      # the open <a>: its attributes and text
        self.row = None         # the open <tr>: its anchors and texts
        self.after_br = False
        self.in_body = False
        self.bdi = None         # the text of the open <bdi>

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag not in self.out["tags"]:
            self.out["tags"].append(tag)
        if tag == "meta":
            ct = a.get("content", "")
            if "charset=" in ct:
                self.out["charset"] = ct.split("charset=")[1].strip()
            if "charset" in a:
                self.out["charset"] = a["charset"]
        elif tag == "title":
            self.in_title = True
        elif tag == "body":
            self.in_body = True
        elif tag == "bdi":
            self.bdi = ""
        elif tag == "table":
            self.in_table = True
        elif tag == "tr" and self.in_table:
            self.row = {"anchors": [], "before": "", "after": "", "colspan": False}
            self.after_br = False
        elif tag == "td" and self.row is not None:
            if a.get("colspan"):
                self.row["colspan"] = True
        elif tag == "br" and self.row is not None:
            self.after_br = True
        elif tag == "a":
            if a.get("name") == "Top":
                self.in_heading = True
            self.anchor = {"href": a.get("href"), "name": a.get("name"), "text": ""}

    def handle_endtag(self, tag):
        if tag == "title":
            self.in_title = False
        elif tag == "bdi" and self.bdi is not None:
            self.out["isolated"].append(self.bdi)
            self.bdi = None
        elif tag == "p":
            self.in_heading = False
        elif tag == "a" and self.anchor is not None:
            if self.row is not None:
                self.row["anchors"].append(self.anchor)
            elif not self.in_table and (self.anchor["href"] or "").startswith("#"):
                self.out["toc"].append({"href": self.anchor["href"], "text": self.anchor["text"]})
            self.anchor = None
        elif tag in ("font", "td") and self.row is not None:
            self.after_br = False  # the description ends with its cell
        elif tag == "tr" and self.row is not None:
            self.finish_row()
        elif tag == "table":
            self.in_table = False

    def handle_data(self, data):
        if self.in_title:
            self.out["title"] += data
        if self.bdi is not None:
            self.bdi += data
        elif self.in_body and data.strip():
            self.out["bare"].append(data.strip())
        if self.in_heading:
            self.out["heading"] += data
        if self.anchor is not None:
            self.anchor["text"] += data
        if self.row is not None:
            if self.after_br:
                self.row["after"] += data
                self.row["described"] = True
            elif self.anchor is None and not self.row.get("described"):
                self.row["before"] += data

    def finish_row(self):
        r = self.row
        self.row = None
        named = [x for x in r["anchors"] if x["name"]]
        if r["colspan"] and named:
            self.out["rows"].append({"kind": "heading", "name": named[0]["name"], "text": named[0]["text"]})
        elif r["colspan"]:
            self.out["rows"].append({"kind": "return", "href": r["anchors"][0]["href"] if r["anchors"] else None})
        else:
            linked = [x for x in r["anchors"] if x["href"]]
            desc = r["after"]
            if desc.startswith("\r\n"):
                desc = desc[2:]
            elif desc.startswith("\n"):
                desc = desc[1:]
            if desc.startswith(" " * 8):
                desc = desc[8:]
            before = r["before"].replace("\xa0", "").strip()
            self.out["rows"].append({
                "kind": "link",
                "href": linked[0]["href"] if linked else None,
                "title": linked[0]["text"] if linked else before,
                "description": desc,
            })


def main():
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    p = Page()
    p.feed(raw.decode("utf-8"))
    p.close()
    json.dump(p.out, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
