#!/usr/bin/env python3
"""Start-up of the program to its main window shown, with a big database
(20 sites x 5,000 links by default) against the empty prepared database, in
one run. Prints both medians, the ratio and the resident memory of the big
case, and whether the goals are met.

  bench_startup.py --program-dir build/program [--runs 7] [--sites 20]
                   [--links 5000] [--keep DIR]

Each start is the built program under QT_QPA_PLATFORM=offscreen with
PW_EXIT_AFTER_START set: once its main window has loaded it prints
"started <ms since process start> <VmRSS kB>" and quits normally.
"""

import argparse
import os
import selectors
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PASSWORD = "VazoZoda"
RATIO_GOAL = 1.3
RSS_GOAL_MB = 120
START_TIMEOUT_S = 60

# The stored settings every start begins from: not a first start (no help
# window), no tips, and no backup reminder when the program closes itself.
SETTINGS = (
    "[General]\n"
    "LastEntry=2026-12-01 10:00:00\n"
    "ShowTips=No\n"
    "AutoBackup=No\n"
)


def sqlcipher(sqlcipher_bin, db, script):
    out = subprocess.run([sqlcipher_bin, "-batch", "-bail", db],
                         input=f"PRAGMA key='{PASSWORD}';\n" + script,
                         capture_output=True, text=True, check=False)
    if out.returncode != 0 or out.stderr.strip():
        sys.exit(f"sqlcipher failed on {db}: {out.stderr.strip()}")
    return out.stdout


def fill(sqlcipher_bin, db, sites, links):
    # Generated inside the database in one transaction: a few categories per
    # site, links spread over every status so each status tab has rows.
    total = sites * links
    script = f"""
BEGIN;
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < {sites})
INSERT INTO tblSites (SiteID, SiteName, SiteDescription, HomePage, LinkPage,
                      FullName, Email, Sender, HostName)
SELECT printf('Site %02d', i), printf('Bench site %d', i),
       printf('Reciprocal links of bench site %d', i),
       printf('http://site%02d.example.test/', i),
       printf('http://site%02d.example.test/links.html', i),
       'Web Master', printf('webmaster@site%02d.example.test', i),
       'Web Master', '127.0.0.1'
FROM s;
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < {sites}),
               c(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM c WHERE k < 5)
INSERT INTO tblCategory (Category, SiteID)
SELECT printf('Category %d', k), printf('Site %02d', i) FROM s, c ORDER BY i, k;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {total - 1})
INSERT INTO tblLinkList (SiteName, Title, Description, HomePage, LinkPage,
                         FullName, Email, Offers, Results, LastSuccessfulTest,
                         CategoryID, Message, Status, Comments)
SELECT printf('Site %02d', i / {links} + 1),
       printf('Partner %06d of site %02d', i % {links}, i / {links} + 1),
       printf('A partner site that trades links, number %d', i),
       printf('http://partner%06d.example.test/', i),
       printf('http://partner%06d.example.test/links/page%d.html', i, i % 7),
       printf('Partner Owner %d', i), printf('owner%06d@partner.example.test', i),
       i % 3, i % 4, '2026-11-0' || (i % 9 + 1) || ' 12:00:00',
       (i / {links}) * 5 + i % 5 + 1, i % 8, i % 6,
       CASE WHEN i % 10 = 0 THEN 'Asked twice, answered once.' END
FROM n;
COMMIT;
SELECT count(*) FROM tblSites;
SELECT count(*) FROM tblLinkList;
"""
    counts = sqlcipher(sqlcipher_bin, db, script).split()
    if counts != [str(sites), str(total)]:
        sys.exit(f"the filled database holds {counts}, not {sites} sites and {total} links")


def make_home(root, name, program_dir):
    home = os.path.join(root, name)
    os.makedirs(os.path.join(home, "Data"))
    shutil.copy2(os.path.join(program_dir, "Data", "Tandrel.mdb"), os.path.join(home, "Data"))
    for f in ("Tandrel.hlp", "Tips.mdb"):
        shutil.copy2(os.path.join(program_dir, f), home)
    return home


def start_once(program, home, scratch):
    """One start in fresh settings and a private runtime folder. Returns
    (wall ms to the report line, program's own ms, VmRSS kB at the report,
    peak RSS kB and CPU ms of the whole process, quitting included)."""
    run = tempfile.mkdtemp(dir=scratch)
    config = os.path.join(run, "config")
    runtime = os.path.join(run, "runtime")
    os.makedirs(os.path.join(config, "Pairweave"))
    os.mkdir(runtime, 0o700)
    os.chmod(runtime, 0o700)
    with open(os.path.join(config, "Pairweave", "Pairweave.conf"), "w") as f:
        f.write(SETTINGS)
    env = dict(os.environ, PAIRWEAVE_HOME=home, XDG_CONFIG_HOME=config,
               XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen",
               PW_EXIT_AFTER_START="1")
    err_path = os.path.join(run, "stderr.txt")
    with open(err_path, "w") as err:
        t0 = time.perf_counter()
        proc = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=err,
                                stdin=subprocess.DEVNULL)
        line = b""
        sel = selectors.DefaultSelector()
        sel.register(proc.stdout, selectors.EVENT_READ)
        deadline = t0 + START_TIMEOUT_S
        while not line.endswith(b"\n"):
            left = deadline - time.perf_counter()
            if left <= 0 or not sel.select(left):
                proc.kill()
                break
            chunk = os.read(proc.stdout.fileno(), 4096)
            if not chunk:
                break
            line += chunk
        wall_ms = (time.perf_counter() - t0) * 1000
        sel.close()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        proc.stdout.close()
    fields = line.decode(errors="replace").split()
    if len(fields) != 3 or fields[0] != "started" or proc.returncode != 0:
        with open(err_path) as f:
            tail = f.read()[-2000:]
        sys.exit(f"start in {home} failed (exit {proc.returncode}, output {line!r}):\n{tail}")
    shutil.rmtree(run)
    cpu_ms = (usage.ru_utime + usage.ru_stime) * 1000
    return wall_ms, int(fields[1]), int(fields[2]), usage.ru_maxrss, cpu_ms


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program-dir", required=True, help="the built program folder (build/program)")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--sites", type=int, default=20)
    ap.add_argument("--links", type=int, default=5000, help="links per site")
    ap.add_argument("--sqlcipher", default=shutil.which("sqlcipher") or "sqlcipher")
    ap.add_argument("--keep", help="build the program folders here and leave them")
    args = ap.parse_args()

    program = os.path.join(args.program_dir, "Tandrel")
    if not os.access(program, os.X_OK):
        sys.exit(f"no program at {program}; build it first")
    root = args.keep or tempfile.mkdtemp(prefix="pw-bench-startup-")
    os.makedirs(root, exist_ok=True)
    try:
        empty = make_home(root, "empty", args.program_dir)
        big = make_home(root, "big", args.program_dir)
        t = time.perf_counter()
        fill(args.sqlcipher, os.path.join(big, "Data", "Tandrel.mdb"), args.sites, args.links)
        size_mb = os.path.getsize(os.path.join(big, "Data", "Tandrel.mdb")) / 2**20
        print(f"big database: {args.sites} sites x {args.links} links, {size_mb:.1f} MB, "
              f"filled in {time.perf_counter() - t:.1f} s")

        scratch = os.path.join(root, "runs")
        os.makedirs(scratch, exist_ok=True)
        # One start of each first, not counted: it pulls the program, its
        # libraries and the database file into the page cache.
        start_once(program, empty, scratch)
        start_once(program, big, scratch)
        results = {"empty": [], "big": []}
        for _ in range(args.runs):
            # Alternated, so drift of the machine's load hits both alike.
            results["empty"].append(start_once(program, empty, scratch))
            results["big"].append(start_once(program, big, scratch))
    finally:
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)

    def med(case, i):
        return statistics.median(r[i] for r in results[case])

    print(f"{'database':<10}{'start ms':>10}{'fastest':>9}{'own ms':>9}{'cpu ms':>9}"
          f"{'RSS MB':>9}{'peak MB':>9}   (medians of {args.runs})")
    for case in ("empty", "big"):
        fastest = min(r[0] for r in results[case])
        print(f"{case:<10}{med(case, 0):>10.1f}{fastest:>9.1f}{med(case, 1):>9.0f}{med(case, 4):>9.0f}"
              f"{med(case, 2) / 1024:>9.1f}{med(case, 3) / 1024:>9.1f}")
    ratio = med("big", 0) / med("empty", 0)
    cpu_ratio = med("big", 4) / med("empty", 4)
    print(f"CPU time ratio big/empty (whole process, less hit by other load): {cpu_ratio:.2f}x")
    peak_mb = max(r[3] for r in results["big"]) / 1024
    shown_mb = max(r[2] for r in results["big"]) / 1024
    print(f"start-up ratio big/empty: {ratio:.2f}x (goal <= {RATIO_GOAL}x): "
          f"{'met' if ratio <= RATIO_GOAL else 'NOT met'}")
    print(f"big database RSS at main window shown {shown_mb:.1f} MB, peak {peak_mb:.1f} MB "
          f"(goal < {RSS_GOAL_MB} MB): {'met' if peak_mb < RSS_GOAL_MB else 'NOT met'}")


if __name__ == "__main__":
    main()
