#!/usr/bin/python3
"""The fleet page (fleet/quelmo-fleet.html) in headless Chromium, driven as a
user drives it: it opens the page from disk (file://), picks a folder of
results with the page's own button (or drops files on the page), clicks
column titles, ticks the box, types a filter and exports the CSV, and reads
what the page shows.

The folder: the results that the program itself wrote in full unattended
runs of both forms (tests/fleet/results, made by make-real-results.sh),
results derived from them (other host names, times, shares, a busy run),
and five hostile files: a result whose strings hold markup and script, one
with fields missing, a broken file, a JSON file that is no result, and a
newer version's result with fields this page does not know.

Every test fails should any script from a file run (an alert, a global that
injected code sets, a script the policy refused), and should the page ask
for anything over the network.

  /usr/bin/python3 tests/fleet/fleet_page_test.py [--page FILE | --zip ZIP] [--screenshot PNG]
"""

import argparse
import copy
import json
import re
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import browser  # noqa: E402
from browser import By, wait_until  # noqa: E402

REAL = browser.ROOT / "tests" / "fleet" / "results"
BUSY_PERCENT = 10
INJECTED = {
    "host_name": "<img src=x onerror=alert(1)>",
    "machine_type": "<script>window.__injected = 'machine_type'</script>",
    "build": "\"><svg onload=\"window.__injected='build'\">",
    "version": "=HYPERLINK(\"http://example.invalid/\",\"x\")",
    "manufacturer": "</script><script>window.__injected='manufacturer'</script>",
    "time": "<iframe src=\"javascript:window.__injected='time'\"></iframe>",
    "form": "<b onclick=\"window.__injected='form'\">win64</b>",
}
HOSTILE_NAME = "<img src=x onerror=alert(1)>"  # the file's own name, too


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
            machine=None):
    """A result made from one the program wrote, with some of its values changed."""
    data = copy.deepcopy(source)
    if host is not None:
        data["computer"]["host_name"] = host
    if scale is not None:
        for stage in data["stages"].values():
            stage["total_s"] = round(stage["total_s"] * scale, 3)
        data["score"] = round(data["score"] * scale, 3)
    if others != "absent":
        data["others_percent"] = others
        for stage in data["stages"].values():
            stage["others_percent"] = others
    for stage, share in (stage_others or {}).items():
        data["stages"][stage]["others_percent"] = share
    if time is not None:
        data["time"] = time
    if memory is not None:
        data["computer"]["memory_mb"] = memory
    if machine is not None:
        data["computer"]["machine_type"] = machine
    return data


# The results derived from the program's own: (path in the folder, the form
# of the result it is made from, what is changed), each named for what it shows.
VARIANTS = {
    "a name with a number (PC-2 before PC-10)": ("PC-2.json", "win64", dict(host="PC-2", others=2)),
    "a name with a larger number": ("PC-10.json", "win64", dict(host="PC-10", scale=1.3, others=0)),
    "a name between them": ("PC-3.json", "win32", dict(host="PC-3", scale=0.7, others=1)),
    "a Chinese name in a subfolder": ("财务部/财务-01.json", "win32",
                                      dict(host="财务-01", scale=0.8, others=4, machine="便携式计算机")),
    "the share could not be measured": ("财务部/财务-02.json", "win32", dict(host="财务-02", scale=1.1, others=None)),
    "a busy run": ("BUSY-PC.json", "win64", dict(host="BUSY-PC", scale=1.9, others=62,
                                                 stage_others={"logarithm": 71})),
    "a busy run of the other form": ("BUSY-32.json", "win32", dict(host="BUSY-32", scale=1.6, others=40)),
    "one stage busy, the run not": ("stage-busy.json", "win64", dict(host="STAGE", others=8,
                                                                     stage_others={"addition": 35})),
    "exactly at the threshold (not busy)": ("share-10.json", "win64", dict(others=BUSY_PERCENT)),
    "just above the threshold (busy)": ("share-11.json", "win64", dict(others=BUSY_PERCENT + 1)),
    "00:30 UTC, written in Tokyo": ("tokyo.json", "win64", dict(time="2026-12-12T09:30:00+09:00")),
    "00:45 UTC, written in New York": ("new-york.json", "win32", dict(time="2026-12-11T19:45:00-05:00")),
    "01:00 UTC: later, though earlier as text": ("london.json", "win64", dict(time="2026-12-12T01:00:00+00:00")),
    "a small memory (512 before 24105)": ("small-memory.json", "win64", dict(memory=512, scale=1.05)),
    "a comma and quotes for the CSV": ("laptop.json", "win64", dict(machine="便携式, \"轻薄\"", scale=0.95)),
}


def result_folder(folder):
    """Writes the test's folder of results; gives {path: result} of the files
    that must become rows, and {path: why} of those the page must list."""
    by_form = real_results()
    rows, listed = {}, {}

    def put(path, data=None, text=None):
        target = folder / path
        target.parent.mkdir(parents=True, exist_ok=True)
        if text is None:
            text = json.dumps(data, ensure_ascii=False, indent=2)
        target.write_text(text, encoding="utf-8")

    for form, results in by_form.items():
        for name, data in results:
            put(name, data)
            rows[name] = data
    for path, form, changes in VARIANTS.values():
        data = derived(by_form[form][0][1], **changes)
        put(path, data)
        rows[path] = data

    source = by_form["win64"][0][1]
    hostile = copy.deepcopy(source)
    for key, value in INJECTED.items():
        if key in ("time",):
            hostile[key] = value
        elif key in ("version", "build", "form"):
            hostile["program"][key] = value
        else:
            hostile["computer"][key] = value
    hostile["processor_id"] = "<script>window.__injected='processor_id'</script>"
    put(HOSTILE_NAME + ".json", hostile)
    rows[HOSTILE_NAME + ".json"] = hostile

    missing = copy.deepcopy(source)
    del missing["score"]
    del missing["computer"]["memory_mb"]
    put("missing-field.json", missing)
    listed["missing-field.json"] = "缺少字段 computer.memory_mb、score"

    put("broken.json", text=json.dumps(source, ensure_ascii=False, indent=2)[:300])
    listed["broken.json"] = "不是 JSON："

    put("not-a-result.json", {"name": "季度报告", "items": [1, 2, 3]})
    listed["not-a-result.json"] = "不是评估结果（没有评估结果的字段）"

    newer = copy.deepcopy(source)
    newer["gpu"] = {"name": "图形处理器", "score": 0.5}
    newer["stages"]["vector"] = {"threads": 64, "total_s": 1.0}
    newer["constructor"] = {"polluted": True}
    newer_text = json.dumps(newer, ensure_ascii=False, indent=2)
    newer_text = newer_text.replace('"gpu"', '"__proto__": {"polluted": true},\n  "gpu"', 1)
    put("newer.json", text=newer_text)
    rows["newer.json"] = newer
    listed["newer.json"] = "由较新的版本写出？本页不认识字段 stages.vector、__proto__、gpu、constructor；表中只显示认识的字段"

    # The report a run leaves beside its result: not a .json file, not read.
    put("PC-2.txt", text="测试（本机）时间: …\r\n")
    return rows, listed


def js_number(v):
    """A number as the page writes it (JavaScript's String(number))."""
    if isinstance(v, float) and v.is_integer():
        return str(int(v))
    return str(v)


def expected_cells(path, data):
    """The table's row for a result, cell by cell, as text."""
    name = re.sub(r"\.json$", "", Path(path).name, flags=re.I)
    c, s = data["computer"], data["stages"]
    others = data.get("others_percent")
    time = data["time"]
    m = re.fullmatch(r"(\d{4}-\d\d-\d\d)T(\d\d:\d\d:\d\d)([+-]\d\d:\d\d)", time)
    return [
        name, c["host_name"], f"{m[1]} {m[2]} {m[3]}" if m else time, js_number(data["score"]),
        *(js_number(s[stage]["total_s"]) for stage in ("addition", "multiplication", "logarithm", "sort")),
        "未知" if others is None else f"{others} %" + (" 繁忙" if others > BUSY_PERCENT else ""),
        js_number(c["clock_mhz"]), js_number(c["logical_processors"]), js_number(c["memory_mb"]),
        js_number(c["disk_total_gb"]), js_number(c["disk_free_gb"]), c["machine_type"],
        data["program"]["form"], data["program"]["version"], data["program"]["build"],
    ]


def busy(data):
    others = data.get("others_percent")
    return others is not None and others > BUSY_PERCENT


def csv_cell(v):
    if v is None:
        return ""
    s = js_number(v) if isinstance(v, (int, float)) else v
    if isinstance(v, str) and re.match(r"[=+\-@\t\r]", s):
        s = "'" + s
    return '"' + s.replace('"', '""') + '"' if re.search(r'[",\r\n]', s) else s


CSV_HEAD = ("计算机,主机名,评估时间,评分（秒）,加法（秒）,乘法（秒）,对数运算（秒）,排序（秒）,他人占用（%）,"
            "CPU时钟频率（MHz）,核心(线程)数,RAM大小（M）,硬盘总大小（G）,硬盘剩余空间（G）,计算机类型,程序,版本,构建,繁忙,文件")


def expected_csv_line(path, data, folder_name):
    c, s = data["computer"], data["stages"]
    others = data.get("others_percent")
    time = data["time"]
    cells = [re.sub(r"\.json$", "", Path(path).name, flags=re.I), c["host_name"], time, data["score"],
             *(s[stage]["total_s"] for stage in ("addition", "multiplication", "logarithm", "sort")), others,
             c["clock_mhz"], c["logical_processors"], c["memory_mb"], c["disk_total_gb"], c["disk_free_gb"],
             c["machine_type"], data["program"]["form"], data["program"]["version"], data["program"]["build"],
             "未知" if others is None else "是" if busy(data) else "否", f"{folder_name}/{path}"]
    return ",".join(csv_cell(v) for v in cells)


class FleetPage(unittest.TestCase):
    page = browser.PAGE
    screenshot = None

    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="quelmo-fleet-test."))
        cls.folder = cls.work / "结果 results"
        cls.rows, cls.listed = result_folder(cls.folder)
        cls.downloads = cls.work / "downloads"
        cls.downloads.mkdir()
        cls.driver = browser.start(downloads=cls.downloads)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        d = self.driver
        d.get(self.page.as_uri())
        self.assertTrue(d.current_url.startswith("file://"), d.current_url)
        errors = [e["message"] for e in d.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [], "the page reported errors")
        # Anything the page's policy refuses (an injected script or handler,
        # a request) is recorded, as is a property an injection could add to
        # every object.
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
        # Every request the browser made since the last test: the page itself
        # (file://) and the CSV's blob: URL, nothing over the network.
        requests = [json.loads(entry["message"])["message"] for entry in d.get_log("performance")]
        urls = [m["params"]["request"]["url"] for m in requests if m["method"] == "Network.requestWillBeSent"]
        self.assertEqual([u for u in urls if not (u == self.page.as_uri() or u.startswith("blob:"))], [],
                         "the page made a request")

    # --- helpers -------------------------------------------------------------

    def load(self):
        return browser.pick_folder(self.driver, self.folder)

    def table(self):
        """The rows the page shows, each a list of its cells' texts (textContent: all of the text)."""
        return self.driver.execute_script(
            "return [...document.querySelectorAll('#rows tr.result')].map(r => [...r.cells].map(c => c.textContent))")

    def column(self, index):
        return [row[index] for row in self.table()]

    def click_title(self, title):
        head = self.driver.find_element(By.XPATH, f"//th[text()='{title}']")
        before = head.get_attribute("aria-sort")
        head.click()
        wait_until(f"the sort by {title}", lambda: head.get_attribute("aria-sort") not in (None, before))
        return head.get_attribute("aria-sort")

    def pictures(self):
        return self.driver.execute_script("""
            return [...document.querySelectorAll('#pictures .picture')].map(p => ({
              form: p.dataset.form, title: p.querySelector('h2').textContent,
              notes: [...p.querySelectorAll('p')].map(n => n.textContent),
              calm: [...p.querySelectorAll('rect.bar:not(.busy)')].map(b => b.querySelector('title').textContent),
              busy: [...p.querySelectorAll('rect.bar.busy')].map(b => b.querySelector('title').textContent),
              band: p.querySelectorAll('rect.band').length }))""")

    # --- the tests -------------------------------------------------------------

    def test_policy_allows_no_connection(self):
        content = self.driver.execute_script(
            "return document.querySelector('meta[http-equiv=Content-Security-Policy]').content")
        self.assertIn("default-src 'none'", content)
        self.assertNotIn("connect-src", content)
        self.assertNotIn("unsafe-inline", content)
        # A request the page might make is refused before it leaves.
        outcome = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            fetch('http://127.0.0.1:9/').then(() => done('fetched'), (e) => done('refused'));""")
        self.assertEqual(outcome, "refused")
        self.assertTrue(any(r.startswith("connect-src") for r in self.driver.execute_script("return window.__refused")))
        self.driver.execute_script("window.__refused = []")
        # The refused request was the test's, not the page's.
        self.driver.get_log("performance")
        self.driver.get_log("browser")

    def test_one_row_per_result_with_its_values(self):
        status = self.load()
        shown = {row[0]: row for row in self.table()}
        expected = {re.sub(r"\.json$", "", Path(p).name): expected_cells(p, d) for p, d in self.rows.items()}
        self.assertEqual(sorted(shown), sorted(expected))
        for name, cells in expected.items():
            self.assertEqual(shown[name], cells, name)
        busy_rows = self.driver.execute_script(
            "return [...document.querySelectorAll('#rows tr.result.busy')].map(r => r.cells[0].textContent)")
        self.assertEqual(sorted(busy_rows), sorted(re.sub(r"\.json$", "", Path(p).name)
                                                   for p, d in self.rows.items() if busy(d)))
        self.assertIn("BUSY-PC", busy_rows)
        self.assertIn("share-11", busy_rows)
        self.assertNotIn("share-10", busy_rows)
        # A stage whose own share was high is marked, in a run that was not busy.
        marked = self.driver.execute_script(
            "return [...document.querySelectorAll('#rows td.busy-stage')].map(c => c.parentNode.cells[0].textContent)")
        self.assertEqual(sorted(set(marked)), sorted(
            re.sub(r"\.json$", "", Path(p).name) for p, d in self.rows.items()
            if any((s.get("others_percent") or 0) > BUSY_PERCENT for s in d["stages"].values())))
        self.assertIn("stage-busy", marked)
        self.assertEqual(status, f"读取了 {len(self.rows) + len(self.listed) - 1} 个 .json 文件：{len(self.rows)} 个结果"
                                 f"（其中 {len(busy_rows)} 个繁忙），3 个无法读取；跳过了 1 个不是 .json 的文件。")

    def test_sorting_numbers_as_numbers_times_as_moments_names_as_names(self):
        self.load()
        names = self.column(0)
        # At first the slowest computer comes first.
        scores = [float(s) for s in self.column(3)]
        self.assertEqual(scores, sorted(scores, reverse=True))
        cases = {
            # column title, column index, key of a cell's text (None: no value, last either way)
            "score": ("评分", 3, lambda t: float(t) if t else None),
            "memory: 512 before 24105": ("内存 M", 11, lambda t: int(t) if t else None),
            "others' share: unknown last": ("他人占用", 8, lambda t: None if t == "未知" else int(t.split()[0])),
        }
        for case, (title, index, key) in cases.items():
            with self.subTest(case):
                for direction in ("ascending", "descending"):
                    self.assertEqual(self.click_title(title), direction)
                    values = [key(t) for t in self.column(index)]
                    known = [v for v in values if v is not None]
                    self.assertEqual(values, known + [None] * (len(values) - len(known)), "no value: last")
                    self.assertEqual(known, sorted(known, reverse=direction == "descending"))
        with self.subTest("time: by the moment, offsets counted"):
            self.assertEqual(self.click_title("评估时间"), "ascending")
            order = self.column(0)
            self.assertLess(order.index("tokyo"), order.index("new-york"))
            self.assertLess(order.index("new-york"), order.index("london"))
            self.assertEqual(order[-1], HOSTILE_NAME, "a time that is no time comes last")
        with self.subTest("names: numbers in names as numbers"):
            self.assertEqual(self.click_title("计算机"), "ascending")
            order = self.column(0)
            self.assertLess(order.index("PC-2"), order.index("PC-3"))
            self.assertLess(order.index("PC-3"), order.index("PC-10"))
            self.assertEqual(self.click_title("计算机"), "descending")
            self.assertEqual(self.column(0), order[::-1])
        self.assertEqual(sorted(self.column(0)), sorted(names))

    def test_files_it_cannot_read_are_listed_with_why(self):
        self.load()
        items = self.driver.execute_script("""
            return [...document.querySelectorAll('#problem-list li')].map(li =>
              [li.querySelector('.path').textContent, li.textContent.slice(li.querySelector('.path').textContent.length + 1)])""")
        top = self.folder.name
        self.assertEqual([path for path, _ in items], sorted(f"{top}/{p}" for p in self.listed))
        for path, why in items:
            want = self.listed[path[len(top) + 1:]]
            with self.subTest(path):
                if want.endswith("："):
                    self.assertTrue(why.startswith(want), why)
                else:
                    self.assertEqual(why, want)
        self.assertIn("无法读取（或未能完全读取）的文件：4 个",
                      self.driver.find_element(By.ID, "problems-title").text)

    def test_markup_and_script_from_a_file_stay_text(self):
        self.load()
        d = self.driver
        row = next(r for r in self.table() if r[0] == HOSTILE_NAME)
        self.assertEqual(row[1], INJECTED["host_name"])
        self.assertEqual(row[2], INJECTED["time"])
        self.assertEqual(row[14], INJECTED["machine_type"])
        self.assertEqual(row[15:18], [INJECTED["form"], INJECTED["version"], INJECTED["build"]])
        # No element came from a file: the page makes none of these itself.
        self.assertEqual(d.execute_script(
            "return document.querySelectorAll('img, iframe, b[onclick], svg[onload], [onerror]').length"), 0)
        self.assertEqual(d.execute_script("return document.scripts.length"), 1)
        # The hostile form has a picture of its own, titled in text.
        titles = [p["title"] for p in self.pictures()]
        self.assertTrue(any(t.startswith(f"程序 {INJECTED['form']}：") for t in titles), titles)
        # The page's own listeners are the only ones: typing, sorting and
        # exporting run no injected handler either.
        self.click_title("主机名")

    def test_a_picture_per_form_without_the_busy_results(self):
        self.load()
        d = self.driver
        rows = self.rows.values()

        def count(form, with_busy):
            return sum(1 for r in rows if r["program"]["form"] == form and (with_busy or not busy(r)))

        def bar_total(titles):
            return sum(int(re.search(r"：(\d+) 台", t)[1]) for t in titles)

        pictures = {p["form"]: p for p in self.pictures()}
        self.assertEqual(sorted(pictures), sorted({"win32", "win64", INJECTED["form"]}))
        for form, spread in (("win32", "±8 %"), ("win64", "±16 %")):
            with self.subTest(form):
                p = pictures[form]
                self.assertTrue(p["title"].endswith(f"：{count(form, False)} 台计算机"), p["title"])
                self.assertEqual(bar_total(p["calm"]), count(form, False))
                self.assertEqual(p["busy"], [])
                self.assertEqual(p["band"], 1)
                self.assertTrue(any(spread in n for n in p["notes"]), p["notes"])
                busy_count = count(form, True) - count(form, False)
                self.assertTrue(any(f"另有 {busy_count} 个繁忙时的结果" in n for n in p["notes"]), p["notes"])
        d.find_element(By.ID, "include-busy").click()
        pictures = {p["form"]: p for p in self.pictures()}
        for form in ("win32", "win64"):
            with self.subTest(f"{form}, busy results drawn"):
                p = pictures[form]
                self.assertEqual(bar_total(p["calm"]), count(form, False))
                self.assertEqual(bar_total(p["busy"]), count(form, True) - count(form, False))

    def test_filter_narrows_the_table_and_the_pictures(self):
        self.load()
        d = self.driver
        d.find_element(By.ID, "filter").send_keys("财务")
        wait_until("the filter", lambda: len(self.table()) == 2)
        self.assertEqual(sorted(self.column(0)), ["财务-01", "财务-02"])
        self.assertEqual([p["form"] for p in self.pictures()], ["win32"])
        d.find_element(By.ID, "filter").clear()
        d.find_element(By.ID, "filter").send_keys("繁忙")
        busy_names = sorted(re.sub(r"\.json$", "", Path(p).name) for p, d in self.rows.items() if busy(d))
        self.assertIn("BUSY-32", busy_names)
        wait_until("the filter", lambda: sorted(self.column(0)) == busy_names)

    def test_csv_export_bytes(self):
        for old in self.downloads.iterdir():
            old.unlink()
        self.load()
        self.click_title("计算机")
        order = self.column(0)
        self.driver.find_element(By.ID, "export").click()
        target = self.downloads / "quelmo-results.csv"
        data = wait_until("the CSV file", lambda: target.exists() and not list(self.downloads.glob("*.crdownload"))
                          and target.read_bytes())
        by_name = {re.sub(r"\.json$", "", Path(p).name): (p, d) for p, d in self.rows.items()}
        lines = [CSV_HEAD] + [expected_csv_line(*by_name[name], self.folder.name) for name in order]
        self.assertEqual(data, ("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-8"))
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"))
        self.assertIn("'=HYPERLINK(".encode(), data, "a formula from a file is written as text")
        target.unlink()

    def test_dropped_files_are_read_and_a_new_load_replaces_the_old(self):
        self.load()
        names = ["PC-2.json", "PC-10.json", "broken.json"]
        drag = {"items": [], "files": [str(self.folder / n) for n in names], "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.driver.execute_cdp_cmd("Input.dispatchDragEvent", {"type": kind, "x": 300, "y": 120, "data": drag})
        wait_until("the dropped files", lambda: browser.status(self.driver).startswith("读取了 3 个"))
        self.assertEqual(sorted(self.column(0)), ["PC-10", "PC-2"])
        items = self.driver.execute_script(
            "return [...document.querySelectorAll('#problem-list .path')].map(p => p.textContent)")
        self.assertEqual(items, ["broken.json"])

    def test_screenshot(self):
        self.load()
        if self.screenshot:
            # The whole page: the pictures, the table and the list below it.
            d = self.driver
            size = d.get_window_size()
            for _ in range(3):  # the table's height follows the window's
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
    parser.add_argument("--screenshot", type=Path, help="save a screenshot of the page with the folder read")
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
