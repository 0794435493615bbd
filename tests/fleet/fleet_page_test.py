#!/usr/bin/python3
"""The fleet page (fleet/quelmo-fleet.html) in headless Chromium, driven as a
user drives it: it opens the page from disk (file://), picks a folder of
results with the page's own button (or from the keyboard, or drops files on
the page), clicks column titles, ticks boxes, types a filter, resizes the
window and exports the CSV, and reads what the page shows.

The folder: the results that the program itself wrote in full unattended
runs of both forms (tests/fleet/results, made by make-real-results.sh), and
results derived from them: two rounds of computers (one run twice, one
missing from the latest round, one renamed, two of one name), busy runs,
impossible results (each a named case) and hostile files (markup and script,
bidi controls and zero-width characters, tens of thousands of unknown keys,
a name of 10,000 characters, a broken file, a JSON file that is no result).

Every test fails should any script from a file run (an alert, a global that
injected code sets, a script the policy refused), should the page ask for
anything over the network, and should it report an error.

  /usr/bin/python3 tests/fleet/fleet_page_test.py [--page FILE | --zip ZIP] [--screenshot PNG]
"""

import argparse
import copy
import json
import math
import re
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import browser  # noqa: E402
from browser import By, wait_until  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

REAL = browser.ROOT / "tests" / "fleet" / "results"
BUSY_PERCENT = 10
LOST_BUSY_PERCENT = 10
SPREAD = {"win32": 16, "win64": 31}  # percent of the median, as the page gives them
BAND = {"win32": "±8 %", "win64": "±16 %"}  # half of it, as the picture draws it
INJECTED = {
    "host_name": "<img src=x onerror=alert(1)>",
    "machine_type": "<script>window.__injected = 'machine_type'</script>",
    "build": "\"><svg onload=\"window.__injected='build'\">",
    "version": "=HYPERLINK(\"http://example.invalid/\",\"x\")",
    "manufacturer": "</script><script>window.__injected='manufacturer'</script>",
}
HOSTILE_NAME = "<img src=x onerror=alert(1)>"  # a file's own name, too
STAGES = ("addition", "multiplication", "logarithm", "sort")
DECIMALS = {"addition": 2, "multiplication": 1, "logarithm": 1, "sort": 1}


def real_results():
    """The program's own results, by form: {form: [(file name, result)]}."""
    by_form = {}
    for path in sorted(REAL.glob("*.json")):
        data = json.loads(path.read_text(encoding="utf-8"))
        by_form.setdefault(data["program"]["form"], []).append((path.name, data))
    if set(by_form) != {"win32", "win64"}:
        sys.exit(f"{REAL} must hold results of both forms (make-real-results.sh writes them)")
    return by_form


def derived(source, host=None, scale=None, others="absent", stage_others=None, time=None, memory=None,
            machine=None, machine_id=None, lost=None):
    """A result made from one the program wrote, with some of its values
    changed; the score stays the mean of the stages, as the program writes it."""
    data = copy.deepcopy(source)
    if host is not None:
        data["computer"]["host_name"] = host
    if scale is not None:
        for name, stage in data["stages"].items():
            stage["total_s"] = round(stage["total_s"] * scale, DECIMALS[name])
            if "average_s" in stage:
                stage["average_s"] = round(stage["average_s"] * scale, 3)
        data["score"] = round(sum(s["total_s"] for s in data["stages"].values()) / 4, 4)
    if others != "absent":
        data["others_percent"] = others
        for stage in data["stages"].values():
            stage["others_percent"] = others
    for stage, share in (stage_others or {}).items():
        data["stages"][stage]["others_percent"] = share
    if lost is not None:
        data["lost_percent"] = lost
        for stage in data["stages"].values():
            stage["lost_percent"] = lost
    if time is not None:
        data["time"] = time
    if memory is not None:
        data["computer"]["memory_mb"] = memory
    if machine is not None:
        data["computer"]["machine_type"] = machine
    if machine_id is not None:
        data["computer"]["machine_id"] = None if machine_id == "NULL" else machine_id
    return data


ROUND1 = "2026-11-10T09:{:02d}:00+08:00"
ROUND2 = "2026-12-12T09:{:02d}:00+08:00"

# Two rounds of computers, a folder each: (path, form, changes), named for
# what each shows. PC-1 is as fast as before, PC-2 ran twice in the latest
# round, PC-3 got slower beyond the spread, PC-4 faster within it, PC-5 is
# missing from the latest round; a computer renamed between the rounds
# (one identifier) and two computers of one name (two identifiers).
ROUNDS = {
    "PC-1, round 1": ("round1/PC-1.json", "win64", dict(host="PC-1", scale=1.0, others=1, time=ROUND1.format(1))),
    "PC-1, round 2": ("round2/PC-1.json", "win64", dict(host="PC-1", scale=1.05, others=1, time=ROUND2.format(1))),
    "PC-2, round 1": ("round1/PC-2.json", "win64", dict(host="PC-2", scale=1.0, others=2, time=ROUND1.format(2))),
    "PC-2, round 2": ("round2/PC-2.json", "win64", dict(host="PC-2", scale=1.2, others=2, time=ROUND2.format(2))),
    "PC-2, round 2 again": ("round2/PC-2-again.json", "win64",
                            dict(host="PC-2", scale=1.1, others=2, time=ROUND2.format(32))),
    "PC-3, round 1": ("round1/PC-3.json", "win32", dict(host="PC-3", scale=0.7, others=1, time=ROUND1.format(3))),
    "PC-3, round 2": ("round2/PC-3.json", "win32", dict(host="PC-3", scale=1.05, others=1, time=ROUND2.format(3))),
    "PC-4, round 1": ("round1/PC-4.json", "win32", dict(host="PC-4", scale=1.0, others=0, time=ROUND1.format(4))),
    "PC-4, round 2": ("round2/PC-4.json", "win32", dict(host="PC-4", scale=0.95, others=0, time=ROUND2.format(4))),
    "PC-5, round 1 only": ("round1/PC-5.json", "win32", dict(host="PC-5", scale=1.1, others=0, time=ROUND1.format(5))),
    "renamed, round 1": ("round1/OLD-NAME.json", "win64", dict(host="OLD-NAME", machine_id="4C4C4544-0001",
                                                               others=0, time=ROUND1.format(6))),
    "renamed, round 2": ("round2/NEW-NAME.json", "win64", dict(host="NEW-NAME", machine_id="4C4C4544-0001",
                                                               scale=1.02, others=0, time=ROUND2.format(6))),
    "no identifier found (null): the host name, round 1": (
        "round1/NULL-ID.json", "win32", dict(host="NULL-ID", machine_id="NULL", others=0, time=ROUND1.format(9))),
    "no identifier found (null): the host name, round 2": (
        "round2/NULL-ID.json", "win32", dict(host="null-id", machine_id="NULL", scale=1.01, others=0,
                                             time=ROUND2.format(9))),
    "an earlier version's result (no identifier) of a computer that now has one": (
        "round1/UPGRADED.json", "win64", dict(host="UPGRADED", others=0, time=ROUND1.format(10))),
    "the same computer, its identifier recorded": (
        "round2/UPGRADED.json", "win64", dict(host="Upgraded", machine_id="CCCC-3", scale=1.03, others=0,
                                              time=ROUND2.format(22))),
    "an earlier version's result of a name two computers share": (
        "round1/TWIN.json", "win64", dict(host="TWIN", others=0, time=ROUND1.format(11))),
    "one name, first computer": ("round2/TWIN-a.json", "win64", dict(host="TWIN", machine_id="AAAA-1",
                                                                     scale=0.9, others=0, time=ROUND2.format(7))),
    "one name, second computer": ("round2/TWIN-b.json", "win64", dict(host="TWIN", machine_id="BBBB-2",
                                                                      scale=1.3, others=0, time=ROUND2.format(8))),
}

# Busy and not busy, in the latest round.
SHARES = {
    "a busy run": ("round2/BUSY-PC.json", "win64", dict(host="BUSY-PC", scale=1.9, others=62,
                                                        stage_others={"logarithm": 71}, time=ROUND2.format(10))),
    "a busy run of the other form": ("round2/BUSY-32.json", "win32", dict(host="BUSY-32", scale=1.6, others=40,
                                                                          time=ROUND2.format(11))),
    "one stage busy, the run not": ("round2/stage-busy.json", "win64", dict(host="STAGE", others=8,
                                    stage_others={"addition": 35}, time=ROUND2.format(12))),
    "others' share exactly at its line (not busy)": ("round2/share-10.json", "win64",
                                                     dict(host="SHARE-10", others=BUSY_PERCENT, time=ROUND2.format(13))),
    "others' share just above its line (busy)": ("round2/share-11.json", "win64",
                                                 dict(host="SHARE-11", others=BUSY_PERCENT + 1, time=ROUND2.format(14))),
    "the share could not be measured": ("round2/财务部/财务-02.json", "win32",
                                        dict(host="财务-02", scale=1.1, others=None, time=ROUND2.format(15))),
    "lost share above its line, others' low (busy)": ("round2/LOST-HIGH.json", "win64",
                                                      dict(host="LOST-HIGH", others=2, lost=LOST_BUSY_PERCENT + 5,
                                                           time=ROUND2.format(16))),
    "lost share at its line, others' high (not busy)": ("round2/LOST-LOW.json", "win64",
                                                        dict(host="LOST-LOW", others=40, lost=LOST_BUSY_PERCENT,
                                                             time=ROUND2.format(17))),
    "00:30 UTC, written in Tokyo": ("round2/tokyo.json", "win64", dict(host="TOKYO", time="2026-12-12T09:30:00+09:00")),
    "00:45 UTC, written in New York": ("round2/new-york.json", "win32",
                                       dict(host="NEW-YORK", time="2026-12-11T19:45:00-05:00")),
    "01:00 UTC: later, though earlier as text": ("round2/london.json", "win64",
                                                 dict(host="LONDON", time="2026-12-12T01:00:00+00:00")),
    "a comma and quotes for the CSV": ("round2/laptop.json", "win64", dict(host="LAPTOP", machine="便携式, \"轻薄\"",
                                                                          scale=0.95, time=ROUND2.format(18))),
    "bidi and zero-width characters in a host name and a file name": (
        "round2/spoof\u200b\u202e.json", "win64", dict(host="\u202e1-CP\u200b", time=ROUND2.format(19))),
}


def _set(path, value):
    def change(data):
        *keys, last = path.split(".")
        target = data
        for k in keys:
            target = target[k]
        target[last] = value
    return change


# Results the program cannot have written: (what the page must say, how the
# result is spoilt or the text that replaces the file). Each becomes a file
# impossible/<name>.json; none may become a row, a count or a bar.
IMPOSSIBLE = {
    "negative score": ("耗时不是正数", _set("score", -1.5)),
    "score null": ("耗时不是正数", _set("score", None)),
    "score 0": ("耗时不是正数", _set("score", 0)),
    "negative stage time": ("耗时不是正数", _set("stages.sort.total_s", -0.2)),
    "score not the mean of the stages": ("评分不是四个阶段的平均值", _set("score", 0.3)),
    "score of 1.7e308": ("耗时不是正数", _set("score", 1.7e308)),
    "stages and score of 1.7e308": ("耗时不是正数", lambda d: [_set(f"stages.{s}.total_s", 1.7e308)(d)
                                                        for s in STAGES] and _set("score", 1.7e308)(d)),
    "a day the calendar has not": ("时间不是真实的时刻", _set("time", "2026-02-30T10:00:00+08:00")),
    "an hour the day has not": ("时间不是真实的时刻", _set("time", "2026-12-01T25:00:00+08:00")),
    "an offset no time zone has": ("时间不是真实的时刻", _set("time", "2026-12-01T10:00:00+25:00")),
    "a time in the future": ("时间不是真实的时刻", _set("time", "2999-12-01T10:00:00+08:00")),
    "a time that is no time": ("时间不是真实的时刻", _set("time", "<iframe src=\"javascript:window.__injected='time'\"></iframe>")),
    "threads not the program's": ("次数不是本程序的", _set("stages.addition.threads", 3)),
    "elements not the program's": ("次数不是本程序的", _set("stages.sort.elements", 10)),
    "a share above 100": ("字段的值不对", _set("others_percent", 150)),
    "a lost share below 0": ("字段的值不对", _set("lost_percent", -1)),
    "an unknown form, with markup": ("程序类型不对", _set("program.form", "<b onclick=\"window.__injected='form'\">win64</b>")),
    "bidi control in the form": ("程序类型不对", _set("program.form", "x\u202e")),
    "a form of 10,000 characters": ("程序类型不对", _set("program.form", "W" * 10000)),
    "fields missing": ("缺少字段", lambda d: d.pop("score") and d["computer"].pop("memory_mb")),
    "a duplicate score key (the last wins)": ("有重复的键", "DUPLICATE"),
    "broken JSON": ("不是 JSON", "BROKEN"),
    "an empty file": ("不是 JSON", ""),
    "JSON that is no result": ("不是评估结果", json.dumps({"name": "季度报告", "items": [1, 2, 3]})),
}


def impossible_text(source, spoil):
    data = copy.deepcopy(source)
    data["time"] = ROUND2.format(40)
    data["computer"]["host_name"] = "IMPOSSIBLE"
    text = json.dumps(data, ensure_ascii=False, indent=2)
    if spoil == "DUPLICATE":
        # The first "score" is the program's; the second, which JSON.parse keeps, is not.
        return text.replace('"score":', '"score": 0.001,\n  "score":', 1).replace(
            '"score": 0.001,\n  "score": ' + json.dumps(data["score"]), '"score": ' + json.dumps(data["score"]) +
            ',\n  "score": 0.001', 1)
    if spoil == "BROKEN":
        return text[:300]
    if isinstance(spoil, str):
        return spoil
    spoil(data)
    return json.dumps(data, ensure_ascii=False, indent=2)


def many_unknown_keys(source, count):
    data = copy.deepcopy(source)
    data["time"] = ROUND2.format(41)
    data["computer"]["host_name"] = f"UNKNOWN-{count}"
    data["computer"]["machine_id"] = f"unknown-keys-{count}"
    for i in range(count):
        data[f"k{i:06d}"] = 1
    return data


def write(folder, path, data=None, text=None):
    target = folder / path
    target.parent.mkdir(parents=True, exist_ok=True)
    if text is None:
        text = json.dumps(data, ensure_ascii=False, indent=2)
    target.write_text(text, encoding="utf-8")


def result_folder(folder):
    """Writes the test's folder; gives {path: result} of the plausible
    results and {path: group} of the files the page must refuse."""
    by_form = real_results()
    results, refused = {}, {}
    for form, found in by_form.items():
        for name, data in found:
            write(folder, name, data)
            results[name] = data
    for path, form, changes in [*ROUNDS.values(), *SHARES.values()]:
        data = derived(by_form[form][0][1], **changes)
        write(folder, path, data)
        results[path] = data
    source = by_form["win64"][0][1]
    hostile = derived(source, host=INJECTED["host_name"], time=ROUND2.format(20))
    for key in ("version", "build"):
        hostile["program"][key] = INJECTED[key]
    for key in ("machine_type", "manufacturer"):
        hostile["computer"][key] = INJECTED[key]
    hostile["processor_id"] = "<script>window.__injected='processor_id'</script>"
    write(folder, "round2/" + HOSTILE_NAME + ".json", hostile)
    results["round2/" + HOSTILE_NAME + ".json"] = hostile

    newer = derived(source, host="NEWER", time=ROUND2.format(21))
    newer["gpu"] = {"name": "图形处理器", "score": 0.5}
    newer["stages"]["vector"] = {"threads": 64, "total_s": 1.0}
    newer["constructor"] = {"polluted": True}
    newer_text = json.dumps(newer, ensure_ascii=False, indent=2)
    newer_text = newer_text.replace('"gpu"', '"__proto__": {"polluted": true},\n  "gpu"', 1)
    write(folder, "round2/newer.json", text=newer_text)
    results["round2/newer.json"] = newer

    for name, (group, spoil) in IMPOSSIBLE.items():
        path = f"impossible/{name}.json"
        write(folder, path, text=impossible_text(source, spoil))
        refused[path] = group
    # The report a run leaves beside its result: not a .json file, not read.
    write(folder, "round2/PC-2.txt", text="测试（本机）时间: …\r\n")
    return results, refused


def shown(path):
    """A path as the page shows it: its invisible characters spelled out."""
    return re.sub(r"[\u200b-\u200f\u202a-\u202e\u2066-\u2069]", lambda m: f"[U+{ord(m[0]):04X}]", path)


def computers_of(results):
    """{(identity, form): [(path, result)], oldest first}: the page's rows. A
    computer is its identifier; a result without one, its host name (in any
    case), unless the results with identifiers give that name to one only."""
    ids = {}
    for data in results.values():
        c = data["computer"]
        if c.get("machine_id"):
            ids.setdefault(c["host_name"].lower(), set()).add(c["machine_id"])
    out = {}
    for path, data in results.items():
        c = data["computer"]
        host = c["host_name"].lower()
        identity = c.get("machine_id") or (next(iter(ids[host])) if len(ids.get(host, ())) == 1 else host)
        out.setdefault((identity, data["program"]["form"]), []).append((path, data))
    for runs in out.values():
        runs.sort(key=lambda pr: (moment(pr[1]["time"]), pr[0]))
    return out


def moment(text):
    from datetime import datetime
    return datetime.fromisoformat(text).timestamp()


def busy(data):
    lost, others = data.get("lost_percent"), data.get("others_percent")
    if lost is not None:
        return lost > LOST_BUSY_PERCENT
    return others is not None and others > BUSY_PERCENT


def js_number(v):
    """A number as the page writes it (JavaScript's String(number))."""
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v)


class FleetPage(unittest.TestCase):
    page = browser.PAGE
    screenshot = None

    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="quelmo-fleet-test."))
        cls.folder = cls.work / "结果 results"
        cls.results, cls.refused = result_folder(cls.folder)
        cls.computers = computers_of(cls.results)
        cls.downloads = cls.work / "downloads"
        cls.downloads.mkdir()
        cls.driver = browser.start(downloads=cls.downloads)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        d = self.driver
        d.set_window_size(1400, 1100)
        d.get(self.page.as_uri())
        self.assertTrue(d.current_url.startswith("file://"), d.current_url)
        errors = [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [], "the page reported errors")
        d.execute_script("""
            window.__refused = [];
            document.addEventListener('securitypolicyviolation',
              (e) => window.__refused.push(e.violatedDirective + ' ' + e.blockedURI));""")

    def tearDown(self):
        d = self.driver
        try:
            alert = d.switch_to.alert.text
        except Exception:
            alert = None
        self.assertIsNone(alert, "a script from a file ran: it opened an alert")
        self.assertIsNone(d.execute_script("return window.__injected === undefined ? null : window.__injected"),
                          "a script from a file ran")
        self.assertIsNone(d.execute_script("return ({}).polluted === undefined ? null : 'polluted'"))
        self.assertEqual(d.execute_script("return window.__refused"), [],
                         "the page's policy refused something the page tried (injected code, a request)")
        errors = [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [], "the page reported errors")
        self.assertEqual(d.execute_script("return performance.getEntriesByType('resource').map(e => e.name)"), [])
        requests = [json.loads(entry["message"])["message"] for entry in d.get_log("performance")]
        urls = [m["params"]["request"]["url"] for m in requests if m["method"] == "Network.requestWillBeSent"]
        self.assertEqual([u for u in urls if not (u == self.page.as_uri() or u.startswith("blob:"))], [],
                         "the page made a request")

    # --- helpers -------------------------------------------------------------

    def load(self, folder=None, timeout=60):
        return browser.pick_folder(self.driver, folder or self.folder, timeout)

    def titles(self):
        return self.driver.execute_script("return [...document.querySelectorAll('#head th')].map(t => t.textContent)")

    def table(self):
        """The rows the page shows, each {column title: the cell's text}."""
        titles = self.titles()
        rows = self.driver.execute_script(
            "return [...document.querySelectorAll('#rows tr.result')].map(r => [...r.cells].map(c => c.textContent))")
        return [dict(zip(titles, r)) for r in rows]

    def column(self, title):
        return [row[title] for row in self.table()]

    def click_title(self, title):
        head = self.driver.find_element(By.XPATH, f"//th[text()='{title}']")
        before = head.get_attribute("aria-sort")
        head.click()
        wait_until(f"the sort by {title}", lambda: head.get_attribute("aria-sort") not in (None, before))
        return head.get_attribute("aria-sort")

    def problems(self):
        """{group: [(path, why)]} of the page's list."""
        return self.driver.execute_script("""
            const out = {};
            for (const d of document.querySelectorAll('#problem-list details')) {
              out[d.dataset.group] = [...d.querySelectorAll('li')].filter(li => li.querySelector('.path'))
                .map(li => [li.querySelector('.path').textContent, li.querySelector('.why').textContent]);
              out[d.dataset.group].count = d.querySelector('summary').textContent;
            }
            return Object.entries(out).map(([k, v]) => [k, v, d => 0]);""") and self.driver.execute_script("""
            const out = {};
            for (const d of document.querySelectorAll('#problem-list details')) {
              out[d.dataset.group] = {
                summary: d.querySelector('summary').textContent,
                files: [...d.querySelectorAll('li')].filter(li => li.querySelector('.path'))
                  .map(li => [li.querySelector('.path').textContent, li.querySelector('.why').textContent]) };
            }
            return out;""")

    def pictures(self):
        return self.driver.execute_script("""
            return [...document.querySelectorAll('#pictures .picture')].map(p => ({
              form: p.dataset.form, title: p.querySelector('h2').textContent,
              notes: [...p.querySelectorAll('p')].map(n => n.textContent),
              calm: [...p.querySelectorAll('rect.bar:not(.busy)')].map(b => b.querySelector('title').textContent),
              busy: [...p.querySelectorAll('rect.bar.busy')].map(b => b.querySelector('title').textContent),
              band: p.querySelectorAll('rect.band').length }))""")

    @staticmethod
    def bar_total(titles):
        return sum(int(re.search(r"：(\d+) 台", t)[1]) for t in titles)

    def page_width(self):
        return self.driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")

    # --- the tests -------------------------------------------------------------

    def test_policy_allows_no_connection(self):
        content = self.driver.execute_script(
            "return document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
        self.assertIn("default-src 'none'", content)
        self.assertNotIn("connect-src", content)
        self.assertNotIn("unsafe-inline", content)
        outcome = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('http://127.0.0.1:9/').then(() => done('fetched'), (e) => done('refused'));""")
        self.assertEqual(outcome, "refused")
        self.assertTrue(any(r.startswith("connect-src") for r in self.driver.execute_script("return window.__refused")))
        self.driver.execute_script("window.__refused = []")
        self.driver.get_log("performance")
        self.driver.get_log("browser")

    def test_a_row_per_computer_with_its_latest_result_and_the_change(self):
        status = self.load()
        rows = self.table()
        # One row per computer and form, each its latest result.
        self.assertEqual(len(rows), len(self.computers), [r["计算机"] for r in rows])
        identities = {identity for identity, _ in self.computers}
        self.assertTrue(status.startswith(f"读取了 {len(self.results) + len(self.refused)} 个 .json 文件："
                                          f"{len(identities)} 台计算机的 {len(self.results)} 个可信结果"), status)
        self.assertIn(f"，{len(self.refused)} 个文件不可信或无法读取", status)
        self.assertIn("跳过了 1 个不是 .json 的文件", status)
        by_file = {r["文件"]: r for r in rows}
        top = self.folder.name
        for (identity, form), runs in self.computers.items():
            path, latest = runs[-1]
            with self.subTest(computer=identity, form=form):
                row = by_file.get(shown(f"{top}/{path}"))
                self.assertIsNotNone(row, f"{path} is not a row")
                c, s = latest["computer"], latest["stages"]
                self.assertEqual(row["评分（秒）"], js_number(latest["score"]))
                for stage, title in zip(STAGES, ("加法（秒）", "乘法（秒）", "对数运算（秒）", "排序（秒）")):
                    self.assertEqual(row[title], js_number(s[stage]["total_s"]))
                self.assertEqual(row["结果数"], str(len(runs)))
                self.assertEqual(row["程序"], form)
                self.assertEqual(row["RAM大小（M）"], js_number(c["memory_mb"]))
                self.assertEqual(row["核心(线程)数"], js_number(c["logical_processors"]))
                if len(runs) > 1:
                    previous = runs[-2][1]["score"]
                    self.assertEqual(row["上次评分（秒）"], js_number(previous))
                    change = (latest["score"] - previous) / previous * 100
                    pct = round(change)
                    verdict = ("波动范围内" if abs(change) <= SPREAD[form] else "变慢" if change > 0 else "变快")
                    sign = "+" if pct > 0 else "−" if pct < 0 else "±"
                    self.assertEqual(row["变化"], f"{sign}{abs(pct)} % {verdict}")
                else:
                    self.assertEqual((row["上次评分（秒）"], row["变化"]), ("", ""))
                self.assertEqual(row["占用（%）"].endswith("繁忙"), busy(latest), row["占用（%）"])
        cases = {
            # row's file: (cells that must read so)
            "PC-2 ran twice in the latest round: the later run is its row": (
                "round2/PC-2-again.json", {"结果数": "3", "上次评分（秒）": js_number(self.results["round2/PC-2.json"]["score"])}),
            "PC-3 got slower beyond the spread": ("round2/PC-3.json", {"变化": "+50 % 变慢"}),
            "PC-4 got faster within the spread": ("round2/PC-4.json", {"变化": "−5 % 波动范围内"}),
            "a renamed computer stays one computer": ("round2/NEW-NAME.json", {"计算机": "NEW-NAME", "结果数": "2"}),
            "two computers of one name stay two": ("round2/TWIN-a.json", {"计算机": "TWIN", "结果数": "1"}),
            "an earlier result joins the computer of its name": (
                "round2/UPGRADED.json", {"计算机": "Upgraded", "结果数": "2", "上次评分（秒）": js_number(self.results["round1/UPGRADED.json"]["score"])}),
            "an earlier result of a name two computers share stays apart": ("round1/TWIN.json", {"结果数": "1"}),
            "no identifier found: one computer by its host name, in any case": (
                "round2/NULL-ID.json", {"计算机": "null-id", "结果数": "2"}),
            "the lost share decides, not the others'": ("round2/LOST-LOW.json", {"占用（%）": f"{LOST_BUSY_PERCENT} % 未得到"}),
            "the lost share above its line is busy": ("round2/LOST-HIGH.json",
                                                      {"占用（%）": f"{LOST_BUSY_PERCENT + 5} % 未得到 繁忙"}),
            "an unknown share": ("round2/财务部/财务-02.json", {"占用（%）": "未知"}),
            "bidi and zero-width characters are shown, not applied": (
                "round2/spoof\u200b\u202e.json", {"计算机": "[U+202E]1-CP[U+200B]"}),
        }
        for case, (path, cells) in cases.items():
            with self.subTest(case):
                row = by_file.get(shown(f"{top}/{path}"))
                self.assertIsNotNone(row, path)
                for title, text in cells.items():
                    self.assertEqual(row[title], text, title)
        twins = [r for r in rows if r["计算机"] == "TWIN"]
        self.assertEqual(len(twins), 3, "two computers of one name, and an earlier result that is neither's")
        with self.subTest("PC-5 is missing from the latest round"):
            pc5 = by_file[f"{top}/round1/PC-5.json"]
            self.assertTrue(pc5["评估时间"].endswith("不在最近一轮"), pc5["评估时间"])
            late = [r for r in rows if r["评估时间"].endswith("不在最近一轮")]
            # PC-5, and the earlier result of a name two computers now share.
            self.assertEqual(sorted(r["计算机"] for r in late), ["PC-5", "TWIN"])
            self.assertIn("2 台计算机不在最近一轮", status)
        busy_rows = self.driver.execute_script(
            "return [...document.querySelectorAll('#rows tr.result.busy')].map(r => r.cells[0].textContent)")
        self.assertEqual(sorted(busy_rows), sorted(runs[-1][1]["computer"]["host_name"]
                                                   for runs in self.computers.values() if busy(runs[-1][1])))
        self.assertIn("SHARE-11", busy_rows)
        self.assertNotIn("SHARE-10", busy_rows)
        self.assertNotIn("LOST-LOW", busy_rows)
        marked = self.driver.execute_script(
            "return [...document.querySelectorAll('#rows td.busy-stage')].map(c => c.parentNode.cells[0].textContent)")
        self.assertIn("STAGE", marked)
        self.assertNotIn("PC-1", marked)

    def test_a_computers_other_results_are_listed_from_its_row(self):
        self.load()
        button = self.driver.find_element(By.XPATH, "//tr[contains(@class,'result')][td[text()='PC-2']]//button")
        self.assertEqual(button.text, "3")
        button.click()
        history = wait_until("the history", lambda: self.driver.execute_script(
            "return document.getElementById('history').hidden ? null : "
            "[...document.querySelectorAll('#history-rows tr')].map(r => r.cells[9].textContent)"))
        top = self.folder.name
        self.assertEqual(history, [f"{top}/round1/PC-2.json", f"{top}/round2/PC-2.json", f"{top}/round2/PC-2-again.json"])

    def test_impossible_results_are_refused_with_their_reason(self):
        status = self.load()
        problems = self.problems()
        top = self.folder.name
        for name, (group, _) in IMPOSSIBLE.items():
            path = f"{top}/impossible/{name}.json"
            with self.subTest(name):
                self.assertIn(group, problems, f"{name}: no group {group}")
                found = [why for p, why in problems[group]["files"] if p == path]
                self.assertEqual(len(found), 1, f"{path} is not listed under {group}: {problems[group]}")
                self.assertLessEqual(len(found[0]), 300)
                self.assertNotRegex(found[0], r"[A-Za-z]{6,} (at|in|of) ", "an English reason")
        for group in {g for g, _ in IMPOSSIBLE.values()}:
            with self.subTest(f"the group {group} is counted"):
                count = sum(1 for g, _ in IMPOSSIBLE.values() if g == group)
                self.assertEqual(problems[group]["summary"], f"{group}：{count} 个文件")
        # None of them is a row, a count or a bar.
        self.assertNotIn("IMPOSSIBLE", self.column("计算机"))
        for score in self.column("评分（秒）"):
            self.assertGreater(float(score), 0)
        for p in self.pictures():
            self.assertTrue(all("Infinity" not in t and "NaN" not in t for t in p["calm"] + p["busy"]), p)
        self.assertIn(f"{len(self.refused)} 个文件不可信或无法读取", status)
        with self.subTest("a form with a bidi control is shown with it spelled out"):
            why = next(w for p, w in problems["程序类型不对"]["files"] if "bidi control" in p)
            self.assertIn("x[U+202E]", why)
        with self.subTest("a form of 10,000 characters is cut, and the page stays as wide as the window"):
            why = next(w for p, w in problems["程序类型不对"]["files"] if "10,000" in p)
            self.assertLess(len(why), 300)
            width, window = self.page_width()
            self.assertLessEqual(width, window)
        with self.subTest("a newer version's file is a row and a note"):
            self.assertIn("NEWER", self.column("计算机"))
            note = problems["由较新的版本写出？（已显示认识的字段）"]["files"]
            self.assertEqual(note, [[f"{top}/round2/newer.json",
                                     "本页不认识字段 stages.vector、__proto__、gpu、constructor"]])

    def test_a_picture_per_form_counts_computers_without_the_busy_ones(self):
        self.load()
        latest = [runs[-1][1] for runs in self.computers.values()]

        def count(form, with_busy):
            return sum(1 for r in latest if r["program"]["form"] == form and (with_busy or not busy(r)))

        pictures = {p["form"]: p for p in self.pictures()}
        self.assertEqual(sorted(pictures), ["win32", "win64"])
        for form in ("win32", "win64"):
            with self.subTest(form):
                p = pictures[form]
                self.assertEqual(p["title"], f"{'32' if form == 'win32' else '64'} 位程序 ({form})：{count(form, False)} 台计算机")
                self.assertEqual(self.bar_total(p["calm"]), count(form, False))
                self.assertEqual(p["busy"], [])
                self.assertEqual(p["band"], 1)
                self.assertTrue(any(BAND[form] in n and "Wine" in n and "虚拟机" in n
                                    for n in p["notes"]), p["notes"])
                self.assertTrue(any(f"另有 {count(form, True) - count(form, False)} 台的结果是繁忙时的" in n
                                    for n in p["notes"]), p["notes"])
        self.driver.find_element(By.ID, "include-busy").click()
        pictures = {p["form"]: p for p in self.pictures()}
        for form in ("win32", "win64"):
            with self.subTest(f"{form}, busy results drawn"):
                p = pictures[form]
                beyond = sum(int(re.match(r"(\d+) 台的评分[高低]于", n)[1]) for n in p["notes"]
                             if re.match(r"\d+ 台的评分[高低]于", n))
                self.assertEqual(self.bar_total(p["calm"]) + self.bar_total(p["busy"]) + beyond, count(form, True))
                self.assertTrue(any(f"橙色是 {count(form, True) - count(form, False)} 台繁忙时的结果" in n
                                    for n in p["notes"]), p["notes"])

    def test_an_outlier_does_not_squeeze_the_others(self):
        folder = self.work / "outlier"
        source = real_results()["win64"][0][1]
        for i in range(40):
            write(folder, f"PC-{i}.json", derived(source, host=f"PC-{i}", scale=1 + i / 80, others=0,
                                                  time=ROUND2.format(i)))
        far = derived(source, host="FAR", scale=99 / source["score"], others=0, time=ROUND2.format(50))
        write(folder, "FAR.json", far)
        self.load(folder)
        (p,) = self.pictures()
        self.assertEqual(p["title"], "64 位程序 (win64)：41 台计算机")
        self.assertEqual(self.bar_total(p["calm"]), 40)
        self.assertTrue(any(n.startswith("1 台的评分高于") for n in p["notes"]), p["notes"])
        self.assertGreaterEqual(len(p["calm"]), 5, "the 40 are spread over several bars")
        with self.subTest("the slowest 5 %"):
            self.driver.find_element(By.ID, "slowest").click()
            wait_until("the slowest", lambda: len(self.table()) == math.ceil(41 * 0.05))
            self.assertEqual(sorted(self.column("计算机")), ["FAR", "PC-38", "PC-39"])
            self.assertEqual(sorted(self.column("名次")), ["39 / 41 最慢", "40 / 41 最慢", "41 / 41 最慢"])
            self.assertIn("筛选后显示 3 台计算机（共 41 台）", self.driver.find_element(By.ID, "shown").text)

    def test_sorting_numbers_as_numbers_times_as_moments_names_as_names(self):
        self.load()
        scores = [float(s) for s in self.column("评分（秒）")]
        self.assertEqual(scores, sorted(scores, reverse=True), "at first the slowest computer comes first")
        cases = {
            "score": ("评分（秒）", lambda t: float(t) if t else None),
            "memory": ("RAM大小（M）", lambda t: int(t) if t else None),
            "previous score: none last": ("上次评分（秒）", lambda t: float(t) if t else None),
            "share: unknown last": ("占用（%）", lambda t: None if t == "未知" else int(t.split()[0])),
        }
        for case, (title, key) in cases.items():
            with self.subTest(case):
                for direction in ("ascending", "descending"):
                    self.assertEqual(self.click_title(title), direction)
                    values = [key(t) for t in self.column(title)]
                    known = [v for v in values if v is not None]
                    self.assertEqual(values, known + [None] * (len(values) - len(known)), "no value: last")
                    self.assertEqual(known, sorted(known, reverse=direction == "descending"))
        with self.subTest("time: by the moment, offsets counted"):
            self.assertEqual(self.click_title("评估时间"), "ascending")
            order = self.column("计算机")
            self.assertLess(order.index("TOKYO"), order.index("NEW-YORK"))
            self.assertLess(order.index("NEW-YORK"), order.index("LONDON"))
            self.assertEqual(order[0], "PC-5")
        with self.subTest("names: numbers in names as numbers"):
            self.assertEqual(self.click_title("计算机"), "ascending")
            order = self.column("计算机")
            self.assertLess(order.index("PC-2"), order.index("PC-3"))
            self.assertEqual(self.click_title("计算机"), "descending")
            self.assertEqual(self.column("计算机"), order[::-1])

    def test_filter_by_folder_says_how_many_computers_it_kept(self):
        self.load()
        d = self.driver
        d.find_element(By.ID, "filter").send_keys("round1/")
        # The computers with a result in round1/, whatever their latest.
        want = sorted({runs[-1][1]["computer"]["host_name"] for runs in self.computers.values()
                       if any(p.startswith("round1/") for p, _ in runs)})
        wait_until("the filter", lambda: sorted(self.column("计算机")) == want)
        total = len({identity for identity, _ in self.computers})
        self.assertEqual(d.find_element(By.ID, "shown").text, f"筛选后显示 {len(want)} 台计算机（共 {total} 台）。")
        self.assertEqual({p["form"] for p in self.pictures()}, {"win32", "win64"})
        d.find_element(By.ID, "filter").clear()
        d.find_element(By.ID, "filter").send_keys("繁忙")
        busy_names = sorted(runs[-1][1]["computer"]["host_name"] for runs in self.computers.values() if busy(runs[-1][1]))
        wait_until("the filter", lambda: sorted(self.column("计算机")) == busy_names)

    def test_markup_and_script_from_a_file_stay_text(self):
        self.load()
        d = self.driver
        row = next(r for r in self.table() if r["计算机"] == INJECTED["host_name"])
        self.assertEqual(row["计算机类型"], INJECTED["machine_type"])
        self.assertEqual((row["版本"], row["构建"]), (INJECTED["version"], INJECTED["build"]))
        self.assertEqual(d.execute_script(
            "return document.querySelectorAll('img, iframe, b[onclick], svg[onload], [onerror]').length"), 0)
        self.assertEqual(d.execute_script("return document.scripts.length"), 1)
        self.click_title("计算机")

    def test_csv_export_uses_the_tables_column_names(self):
        for old in self.downloads.iterdir():
            old.unlink()
        self.load()
        self.click_title("计算机")
        titles = self.titles()
        order = self.column("文件")
        self.driver.find_element(By.ID, "export").click()
        target = self.downloads / "quelmo-results.csv"
        data = wait_until("the CSV file", lambda: target.exists() and not list(self.downloads.glob("*.crdownload"))
                          and target.read_bytes())
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
        lines = data.decode("utf-8")[1:].split("\r\n")
        self.assertEqual(lines[0], ",".join(titles + ["繁忙", "不在最近一轮", "计算机标识"]))
        self.assertEqual(len(lines), len(order) + 2)
        self.assertEqual(lines[-1], "")
        self.assertIn("'=HYPERLINK(", data.decode("utf-8"), "a formula from a file is written as text")
        self.assertIn('"便携式, ""轻薄"""', data.decode("utf-8"))
        pc3 = next(l for l in lines if l.startswith("PC-3,"))
        new, old = self.results["round2/PC-3.json"]["score"], self.results["round1/PC-3.json"]["score"]
        self.assertIn(f",{js_number(old)},{js_number(round((new - old) / old * 100, 1))},", pc3)
        target.unlink()

    def test_many_unknown_keys_and_a_long_key_do_not_freeze_or_widen_the_page(self):
        folder = self.work / "unknown-keys"
        source = real_results()["win64"][0][1]
        for i in range(3):
            write(folder, f"keys-{i}.json", many_unknown_keys(source, 56000 + i))
        long_key = derived(source, host="LONG-KEY", time=ROUND2.format(45))
        long_key["y" * 10000] = 1
        write(folder, "long-key.json", long_key)
        size = (folder / "keys-0.json").stat().st_size
        self.assertGreater(size, 800_000)
        self.assertLess(size, 1 << 20)
        status = self.load(folder, timeout=120)
        self.assertTrue(status.startswith("读取了 4 个 .json 文件：4 台计算机的 4 个可信结果"), status)
        (group,) = self.problems().values()
        self.assertEqual(group["summary"], "由较新的版本写出？（已显示认识的字段）：4 个文件")
        for path, why in group["files"]:
            self.assertLess(len(why), 400, path)
        self.assertTrue(any(why.endswith("等 56000 个") for _, why in group["files"]), group["files"])
        self.driver.execute_script("for (const d of document.querySelectorAll('details')) d.open = true")
        width, window = self.page_width()
        self.assertLessEqual(width, window)

    def test_thousands_of_unreadable_files_are_one_counted_group(self):
        folder = self.work / "unreadable"
        for i in range(2000):
            write(folder, f"broken-{i:04d}.json", text='{"time": ')
        status = self.load(folder)
        self.assertTrue(status.startswith("读取了 2000 个 .json 文件：0 台计算机的 0 个可信结果，2000 个文件不可信或无法读取"),
                        status)
        problems = self.problems()
        self.assertEqual(list(problems), ["不是 JSON"])
        self.assertEqual(problems["不是 JSON"]["summary"], "不是 JSON：2000 个文件")
        self.assertEqual(len(problems["不是 JSON"]["files"]), 50)
        self.assertEqual(self.driver.execute_script("return document.querySelectorAll('#problem-list li').length"), 51)
        self.assertEqual(self.driver.execute_script(
            "return document.querySelector('#problem-list li.more').textContent"), "另有 1950 个文件")

    def test_keyboard_only_load(self):
        d = self.driver
        d.execute_script("""
            window.__chooser = [];
            for (const id of ['pick-folder', 'pick-files'])
              document.getElementById(id).addEventListener('click', () => window.__chooser.push(id));""")
        body = d.find_element(By.TAG_NAME, "body")
        body.click()
        reached = []
        for _ in range(6):
            d.switch_to.active_element.send_keys(Keys.TAB)
            reached.append(d.execute_script("return document.activeElement.id"))
            if reached[-1] == "choose-folder":
                break
        self.assertEqual(reached[-1], "choose-folder", reached)
        outline = d.execute_script("return getComputedStyle(document.activeElement).outlineStyle")
        self.assertNotEqual(outline, "none", "the focus is visible")
        tree = d.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
        buttons = {n["name"]["value"] for n in tree if n.get("role", {}).get("value") == "button" and "name" in n}
        self.assertLessEqual({"选择文件夹…", "选择文件…"}, buttons)
        d.execute_cdp_cmd("Page.setInterceptFileChooserDialog", {"enabled": True})
        try:
            d.switch_to.active_element.send_keys(Keys.ENTER)
            wait_until("the file chooser", lambda: d.execute_script("return window.__chooser") == ["pick-folder"])
            self.assertTrue(browser.status(d).startswith("正在等待选择"))
            # What the chooser gives the page: the folder.
            d.find_element(By.ID, "pick-folder").send_keys(str(self.folder))
            wait_until("the folder read", lambda: browser.status(d).startswith("读取了"))
        finally:
            d.execute_cdp_cmd("Page.setInterceptFileChooserDialog", {"enabled": False})

    def test_the_table_follows_a_resize(self):
        folder = self.work / "many"
        source = real_results()["win32"][0][1]
        for i in range(150):
            write(folder, f"PC-{i}.json", derived(source, host=f"PC-{i}", scale=1 + i / 300, others=0,
                                                  time=ROUND2.format(i % 60)))
        d = self.driver
        d.set_window_size(1400, 500)
        self.load(folder)
        d.set_window_size(1400, 3000)

        def filled():
            return d.execute_script("""
                const s = document.getElementById('scroller').getBoundingClientRect();
                const rows = document.querySelectorAll('#rows tr.result');
                const last = rows[rows.length - 1].getBoundingClientRect();
                return s.height > 1000 && last.bottom >= s.bottom - 1;""")
        wait_until("the rows to fill the larger table", filled, timeout=10)

    def test_the_same_file_twice_and_dropped_files(self):
        self.load()
        names = ["round2/PC-1.json", "round2/PC-1.json", "round1/PC-1.json", "impossible/broken JSON.json"]
        drag = {"items": [], "files": [str(self.folder / n) for n in names], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.driver.execute_cdp_cmd("Input.dispatchDragEvent", {"type": kind, "x": 300, "y": 120, "data": drag})
        status = wait_until("the dropped files", lambda: browser.status(self.driver).startswith("读取了")
                            and "个 .json 文件：1 台" in browser.status(self.driver) and browser.status(self.driver))
        # Chromium gives a file dropped twice a second name ("PC-1 (1).json"):
        # the page knows it by its content, and counts it once.
        self.assertEqual(status, "读取了 4 个 .json 文件：1 台计算机的 2 个可信结果，1 个文件不可信或无法读取；"
                                 "1 个文件重复（同一个文件给了两次，或与另一个文件是同一个结果），只算一次。")
        self.assertEqual(self.column("计算机"), ["PC-1"])
        self.assertEqual(self.column("结果数"), ["2"])
        self.assertEqual(self.column("上次评分（秒）"), [js_number(self.results["round1/PC-1.json"]["score"])])

    def test_screenshot(self):
        if not self.screenshot:
            self.skipTest("no --screenshot")
        folder = self.work / "screenshot"
        for path in list(self.folder.rglob("*")):
            rel = path.relative_to(self.folder)
            if path.is_file() and rel.parts[0] in ("round1", "round2") and "<" not in str(rel) \
                    and "\u202e" not in str(rel):
                (folder / rel).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy(path, folder / rel)
        for name in ("negative score", "score not the mean of the stages", "broken JSON"):
            shutil.copy(self.folder / "impossible" / f"{name}.json", folder / "round2" / f"{name}.json")
        self.load(folder)
        d = self.driver
        size = d.get_window_size()
        for _ in range(3):
            height = d.execute_script("return document.documentElement.scrollHeight - window.innerHeight")
            if height <= 0:
                break
            d.set_window_size(size["width"], min(d.get_window_size()["height"] + height, 3000))
        try:
            self.assertTrue(d.save_screenshot(str(self.screenshot)))
        finally:
            d.set_window_size(size["width"], size["height"])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--page", type=Path, default=browser.PAGE, help="the page to test")
    parser.add_argument("--zip", type=Path, help="test the page in this download zip")
    parser.add_argument("--screenshot", type=Path, help="save a screenshot of the page with two rounds read")
    args, rest = parser.parse_known_args()
    unpacked = None
    if args.zip:
        unpacked = tempfile.mkdtemp(prefix="quelmo-fleet-zip.")
        args.page = browser.page_from_zip(args.zip, unpacked)
    FleetPage.page = args.page.resolve()
    FleetPage.screenshot = args.screenshot.resolve() if args.screenshot else None
    print(f"page: {FleetPage.page}")
    try:
        unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
    finally:
        if unpacked:
            shutil.rmtree(unpacked, ignore_errors=True)


if __name__ == "__main__":
    main()
