#!/usr/bin/python3
"""The export's baseline: the same links page written by a short script from
the same rows, read through the sqlcipher command line, and the same stamps.

  export_baseline.py <database> <password> <site> <page>
"""
import html
import subprocess
import sys
import urllib.parse

# The database folds only the letters A to Z when it compares texts.
FOLD = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")


def q(text):
    return "'" + text.replace("'", "''") + "'"


def main():
    db, pwd, site, out = sys.argv[1:5]
    sql = (
        "PRAGMA key=%s;\n.mode ascii\n"
        "SELECT L.Status, L.Title, L.HomePage, L.Description, C.Category FROM tblLinkList AS L "
        "LEFT JOIN tblCategory AS C ON C.ID = L.CategoryID WHERE L.SiteName = %s "
        "ORDER BY C.Category, L.Title;\n"
        "UPDATE tblLinkList SET Exported = date('now') || 'T00:00:00' WHERE SiteName = %s AND Status = 2;\n"
    ) % (q(pwd), q(site), q(site))
    raw = subprocess.run(["sqlcipher", db], input=sql.encode(), capture_output=True, check=True).stdout
    rows = [r.split("\x1f") for r in raw.decode("utf-8").split("\x1e") if r.count("\x1f") == 4]
    e = lambda t: html.escape(t, quote=True)
    text = lambda t: "<bdi>%s</bdi>" % e(t) if t else ""
    address = lambda t: e(urllib.parse.quote(t, safe=":/?#[]@!$&'()*+,;=%~"))
    jump = lambda t: "#" + e(urllib.parse.quote(t, safe=""))
    cat = lambda r: r[4] or "Miscellaneous"
    same = lambda a, b: a is not None and b is not None and a.translate(FOLD) == b.translate(FOLD)
    active = [r for r in rows if r[0] == "2"]
    w = []
    w.append("<!-- This document was created by Pairweave Ultrel -->")
    w.append('<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 3.2 Final//EN" >')
    w += ["", "<HTML>", "<HEAD>", '    <META http-equiv="Content-Type" content="text/html; charset=utf-8">',
          "    <TITLE>\u2068%s\u2069 Links Page</TITLE>" % e(site), "</HEAD>", "", "<BODY>", "",
          '<p><font size="5" face="Arial"><a name="Top">%s Links Page</a></font></p>' % text(site), ""]
    w.append('<hr width="450" align="left">')
    w.append('<p><font face="Arial">The following categories are available:</font></p>')
    toc, last = [], None
    for r in active:
        if not same(cat(r), last):
            last = cat(r)
            toc.append('<font face="Arial" size="3"><a href="%s">%s</a></font><br>' % (jump(last), text(last)))
    w.append("<p>" + "\r\n".join(toc) + ("\r\n" if toc else "") + "</p>")
    w += ['<hr width="450" align="left">', "", '<div align="left">',
          '      <table border="0" width="450" cellpadding="3" summary="">', ""]
    current = None
    for i, r in enumerate(rows):
        if r[0] != "2":
            continue
        if not same(cat(r), current):
            current = cat(r)
            w.append('    <tr>      <td colspan="2"><font face="Arial" size="3"><b><a name="%s">%s</a></b></font></td>      </tr>'
                     % (e(current), text(current)))
            w.append("")
        w.append("    <tr>")
        w.append('      <td><font face="Arial" size="2">&nbsp;</font></td>')
        if r[2].lower().startswith(("http://", "https://")):
            w.append('      <td><font face="Arial" size="2"><a href="%s">%s</a><br>' % (address(r[2]), text(r[1])))
        elif r[2]:
            w.append('      <td><font face="Arial" size="2">%s (%s)<br>' % (text(r[1]), text(r[2])))
        else:
            w.append('      <td><font face="Arial" size="2">%s<br>' % text(r[1]))
        w.append("        %s</font></td>" % text(r[3]))
        w += ["    </tr>", ""]
        if i + 1 >= len(rows) or not same(cat(rows[i + 1]), current):
            w.append('    <tr>      <td colspan="2"><font face="Arial" size="1"><a href="#Top">Return to top</a></font></td>      </tr>')
            w.append("")
    w += ["      </table>", "</div>", '<p><font face="Arial"><br>', "</font></p>", "", "", "</BODY>", "</HTML>"]
    with open(out, "wb") as f:
        f.write(("\r\n".join(w) + "\r\n").encode("utf-8"))


if __name__ == "__main__":
    main()
