#!/usr/bin/python3
"""How quickly the fleet page reads, draws, sorts and filters many results:
for each N given (10,000 and 50,000 by default) writes N result files made
from the program's own results (tests/fleet/results) with other names,
times, forms, scores and shares (a fifth of the computers with a result of an
earlier round too), opens the page in headless Chromium, picks the folder
with the page's button, then clicks column titles and types a filter, and
prints what each took in the page (from the event to the next frame drawn),
the longest task that held the page's main thread meanwhile (the browser's
long-task entries; a page stalls for as long as one task runs), and the
renderer's memory.

  /usr/bin/python3 tests/fleet/bench_fleet_page.py [-n FILES ...] [--page FILE | --zip ZIP]
"""

import argparse
import copy
import json
import os
import random
import shutil
import statistics
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import browser  # noqa: E402
from browser import By, wait_until  # noqa: E402

# Records, in the page, the time of each user event and of the next frame
# drawn after it, and every long task (over 50 ms) of the main thread.
PROBE = """
window.__bench = { events: [], longtasks: [] };
new PerformanceObserver((list) => {
  for (const e of list.getEntries()) window.__bench.longtasks.push([e.startTime, e.duration]);
}).observe({ type: 'longtask', buffered: true });
const mark = (what) => (e) => {
  const start = performance.now();
  const record = { what, start, drawn: null };
  window.__bench.events.push(record);
  requestAnimationFrame(() => setTimeout(() => { record.drawn = performance.now(); }));
};
document.addEventListener('change', mark('change'), true);
document.addEventListener('click', mark('click'), true);
document.addEventListener('input', mark('input'), true);
new MutationObserver(() => {
  const text = document.getElementById('status').textContent;
  if (text.startsWith('读取了') && window.__bench.loaded === undefined) {
    requestAnimationFrame(() => setTimeout(() => { window.__bench.loaded = performance.now(); }));
  }
}).observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });
"""


DECIMALS = {"addition": 2, "multiplication": 1, "logarithm": 1, "sort": 1}


def write_results(folder, count, seed=1):
    """COUNT result files in FOLDER (in subfolders of 1,000), made from the
    program's own: one per computer, and for a fifth of the computers one of
    an earlier round (in round1/)."""
    sources = {}
    for path in sorted((browser.ROOT / "tests" / "fleet" / "results").glob("*.json")):
        data = json.loads(path.read_text(encoding="utf-8"))
        sources.setdefault(data["program"]["form"], data)
    rng = random.Random(seed)
    earlier = count // 6
    for i in range(count):
        n = i if i < count - earlier else i - (count - earlier)
        form = "win32" if (n * 7919) % 10 < 7 else "win64"
        data = copy.deepcopy(sources[form])
        host = f"PC-{n:05d}"
        data["computer"]["host_name"] = host
        scale = rng.lognormvariate(0, 0.3)
        for name, stage in data["stages"].items():
            stage["total_s"] = max(round(stage["total_s"] * scale, DECIMALS[name]), 0.1)
        data["score"] = round(sum(stage["total_s"] for stage in data["stages"].values()) / 4, 4)
        others = min(100, int(rng.expovariate(1 / 6)))
        data["others_percent"] = others
        for stage in data["stages"].values():
            stage["others_percent"] = min(100, max(0, others + rng.randint(-3, 3)))
        offset = rng.choice([-5, 0, 1, 8, 9])
        month = "11" if i >= count - earlier else "12"
        data["time"] = (f"2026-{month}-{rng.randint(1, 8):02d}T{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:"
                        f"{rng.randint(0, 59):02d}{'+' if offset >= 0 else '-'}{abs(offset):02d}:00")
        data["computer"]["memory_mb"] = rng.choice([4096, 8192, 16384, 24105, 32768])
        round_folder = "round1" if i >= count - earlier else "round2"
        target = folder / round_folder / f"{n // 1000:02d}" / f"{host}.json"
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(json.dumps(data, ensure_ascii=False, indent=2), encoding="utf-8")


def longest(tasks, start, end):
    """The longest main-thread task between START and END, counting only its
    part between them (the task that delivers the picked files to the page
    begins with the browser's own work of listing them)."""
    inside = [min(at + duration, end) - max(at, start) for at, duration in tasks if at + duration >= start and at <= end]
    return max(inside, default=0.0)


def renderer_memory_mb(driver):
    """The resident memory of the browser's renderer processes (the page's),
    found below the driver's process, in MB; and the page's JavaScript heap."""
    parents = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
            parents[int(stat.parent.name)] = int(fields[1])
        except (OSError, IndexError, ValueError):
            continue
    root = driver.service.process.pid

    def below(pid):
        while pid in parents and pid > 1:
            if pid == root:
                return True
            pid = parents[pid]
        return False

    rss = 0
    for pid in parents:
        try:
            if b"--type=renderer" in Path(f"/proc/{pid}/cmdline").read_bytes() and below(pid):
                rss += int(next(l.split()[1] for l in open(f"/proc/{pid}/status") if l.startswith("VmRSS:")))
        except (OSError, StopIteration):
            continue
    metrics = {m["name"]: m["value"] for m in driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
    return rss / 1024, metrics.get("JSHeapUsedSize", 0) / 2**20


def run(page, count, repeat):
    work = Path(tempfile.mkdtemp(prefix="quelmo-fleet-bench."))
    try:
        folder = work / "results"
        started = time.monotonic()
        write_results(folder, count)
        print(f"\n== {count} result files written in {time.monotonic() - started:.1f} s ({folder})")
        driver = browser.start()
        try:
            driver.get(page.as_uri())
            driver.execute_cdp_cmd("Performance.enable", {})
            driver.execute_script(PROBE)
            picked = time.monotonic()
            driver.find_element(By.ID, "pick-folder").send_keys(str(folder))
            wait_until("the page to read the folder",
                       lambda: driver.execute_script("return window.__bench.loaded"), timeout=900)
            wall = time.monotonic() - picked
            bench = driver.execute_script("return window.__bench")
            change = next(e for e in bench["events"] if e["what"] == "change")
            load_ms = bench["loaded"] - change["start"]
            rows_in_dom = driver.execute_script("return document.querySelectorAll('#rows tr.result').length")
            print(f"status: {browser.status(driver)}")
            print(f"to the table: {load_ms:.0f} ms from the pick's change event to the table and pictures drawn "
                  f"({wall:.1f} s from the pick, the browser's listing of the folder included); "
                  f"longest task of the page meanwhile {longest(bench['longtasks'], change['start'], bench['loaded']):.0f} ms;"
                  f" {rows_in_dom} rows in the document")
            before = max((d for _, d in bench["longtasks"]), default=0)
            print(f"longest main-thread task since the page opened (the browser's own listing too): {before:.0f} ms")

            def timed(action, what):
                """Times ACTION (a click or typing) to the next frame drawn after its event."""
                before = len(driver.execute_script("return window.__bench.events"))
                action()
                wait_until(what, lambda: all(e["drawn"] for e in driver.execute_script(
                    "return window.__bench.events")[before:]) and len(driver.execute_script(
                        "return window.__bench.events")) > before and driver.execute_script(
                        "return document.querySelectorAll('#rows tr.result').length > 0 || "
                        "document.getElementById('shown').textContent.includes(' 0 台')"), timeout=120)
                # The page sorts and filters in slices: done when the table is drawn again.
                bench = driver.execute_script("return window.__bench")
                events = bench["events"][before:]
                start, end = events[0]["start"], max(e["drawn"] for e in events)
                return end - start, longest(bench["longtasks"], start, end)

            def settled(action, what):
                """Times ACTION to the moment the page has redrawn its table (its sliced work done)."""
                driver.execute_script("""
                    window.__bench.redrawn = null;
                    const rows = document.getElementById('rows');
                    const seen = new MutationObserver(() => {
                      window.__bench.redrawn = performance.now(); seen.disconnect(); });
                    seen.observe(rows, { childList: true });""")
                before = len(driver.execute_script("return window.__bench.events"))
                action()
                wait_until(what, lambda: driver.execute_script("return window.__bench.redrawn"), timeout=120)
                bench = driver.execute_script("return window.__bench")
                start = bench["events"][before]["start"]
                return bench["redrawn"] - start, longest(bench["longtasks"], start, bench["redrawn"])

            for title, kind in (("评分（秒）", "numbers"), ("评估时间", "times"), ("计算机", "names"),
                                ("RAM大小（M）", "numbers")):
                head = driver.find_element(By.XPATH, f"//th[text()='{title}']")
                took, stalls = [], []
                for _ in range(repeat):
                    ms, stall = settled(head.click, f"the sort by {title}")
                    took.append(ms)
                    stalls.append(stall)
                print(f"sort by {title} ({kind}): median {statistics.median(took):.0f} ms "
                      f"(of {', '.join(f'{t:.0f}' for t in took)}) to the table redrawn, longest task {max(stalls):.0f} ms")
            box = driver.find_element(By.ID, "filter")
            ms, stall = settled(lambda: box.send_keys("9"), "the filter")
            print(f"filter (one letter typed): {ms:.0f} ms to the table redrawn, longest task {stall:.0f} ms")
            box.clear()
            ms, stall = settled(lambda: box.send_keys("round1/"), "the filter")
            print(f"filter (a folder, typed at once): {ms:.0f} ms, longest task {stall:.0f} ms; "
                  f"{driver.find_element(By.ID, 'shown').text}")
            rss, heap = renderer_memory_mb(driver)
            print(f"renderer memory: {rss:.0f} MB resident (the page's renderer processes), JavaScript heap {heap:.0f} MB")
        finally:
            driver.quit()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-n", type=int, action="append", help="result files (default: 10000, then 50000)")
    parser.add_argument("--page", type=Path, default=browser.PAGE)
    parser.add_argument("--zip", type=Path, help="time the page in this download zip")
    parser.add_argument("--repeat", type=int, default=3, help="times each sort is timed (the median is given)")
    args = parser.parse_args()
    unpacked = Path(tempfile.mkdtemp(prefix="quelmo-fleet-page."))
    try:
        page = browser.page_from_zip(args.zip, unpacked) if args.zip else args.page.resolve()
        print(f"page: {page}")
        print(f"machine: {os.cpu_count()} processors, load average {os.getloadavg()[0]:.1f}, "
              f"{next((l.split(':', 1)[1].strip() for l in open('/proc/cpuinfo') if l.startswith('model name')), '?')}")
        for count in args.n or [10000, 50000]:
            run(page, count, args.repeat)
    finally:
        shutil.rmtree(unpacked, ignore_errors=True)


if __name__ == "__main__":
    main()
