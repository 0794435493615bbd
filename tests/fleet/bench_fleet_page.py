#!/usr/bin/python3
"""How quickly the fleet page reads, draws, sorts and filters many results:
writes N result files (10,000 by default) made from the program's own results
(tests/fleet/results) with other names, times, forms, scores and shares, opens
the page in headless Chromium, picks the folder with the page's button, then
clicks column titles and types a filter, and prints what each took in the
page (from the event to the next frame drawn) and the longest task that held
the page's main thread meanwhile (the browser's long-task entries; a page
stalls for as long as one task runs).

  /usr/bin/python3 tests/fleet/bench_fleet_page.py [-n FILES] [--page FILE | --zip ZIP]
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


def write_results(folder, count, seed=1):
    """COUNT result files in FOLDER (in subfolders of 1,000), made from the program's own."""
    sources = {}
    for path in sorted((browser.ROOT / "tests" / "fleet" / "results").glob("*.json")):
        data = json.loads(path.read_text(encoding="utf-8"))
        sources.setdefault(data["program"]["form"], data)
    rng = random.Random(seed)
    for i in range(count):
        form = "win32" if rng.random() < 0.7 else "win64"
        data = copy.deepcopy(sources[form])
        host = f"PC-{i:05d}"
        data["computer"]["host_name"] = host
        scale = rng.lognormvariate(0, 0.3)
        for stage in data["stages"].values():
            stage["total_s"] = round(stage["total_s"] * scale, 3)
        data["score"] = round(data["score"] * scale, 3)
        others = min(100, int(rng.expovariate(1 / 6)))
        data["others_percent"] = others
        for stage in data["stages"].values():
            stage["others_percent"] = min(100, max(0, others + rng.randint(-3, 3)))
        offset = rng.choice([-5, 0, 1, 8, 9])
        data["time"] = (f"2026-12-{rng.randint(1, 28):02d}T{rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}:"
                        f"{rng.randint(0, 59):02d}{'+' if offset >= 0 else '-'}{abs(offset):02d}:00")
        data["computer"]["memory_mb"] = rng.choice([4096, 8192, 16384, 24105, 32768])
        target = folder / f"{i // 1000:02d}" / f"{host}.json"
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(json.dumps(data, ensure_ascii=False, indent=2), encoding="utf-8")


def longest(tasks, start, end):
    """The longest main-thread task between START and END, counting only its
    part between them (the task that delivers the picked files to the page
    begins with the browser's own work of listing them)."""
    inside = [min(at + duration, end) - max(at, start) for at, duration in tasks if at + duration >= start and at <= end]
    return max(inside, default=0.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-n", type=int, default=10000, help="result files (default 10000)")
    parser.add_argument("--page", type=Path, default=browser.PAGE)
    parser.add_argument("--zip", type=Path, help="time the page in this download zip")
    parser.add_argument("--repeat", type=int, default=3, help="times each sort is timed (the median is given)")
    args = parser.parse_args()
    work = Path(tempfile.mkdtemp(prefix="quelmo-fleet-bench."))
    try:
        page = browser.page_from_zip(args.zip, work / "zip") if args.zip else args.page.resolve()
        folder = work / "results"
        started = time.monotonic()
        write_results(folder, args.n)
        print(f"{args.n} result files written in {time.monotonic() - started:.1f} s ({folder})")
        print(f"page: {page}")
        print(f"machine: {os.cpu_count()} processors, load average {os.getloadavg()[0]:.1f}, "
              f"{next((l.split(':', 1)[1].strip() for l in open('/proc/cpuinfo') if l.startswith('model name')), '?')}")
        driver = browser.start()
        try:
            driver.get(page.as_uri())
            print(f"browser: {driver.capabilities.get('browserVersion')}")
            driver.execute_script(PROBE)
            driver.find_element(By.ID, "pick-folder").send_keys(str(folder))
            wait_until("the page to read the folder",
                       lambda: driver.execute_script("return window.__bench.loaded"), timeout=300)
            bench = driver.execute_script("return window.__bench")
            change = next(e for e in bench["events"] if e["what"] == "change")
            load_ms = bench["loaded"] - change["start"]
            rows_in_dom = driver.execute_script("return document.querySelectorAll('#rows tr.result').length")
            print(f"status: {browser.status(driver)}")
            print(f"read and drawn: {load_ms:.0f} ms from the pick to the table and pictures drawn; "
                  f"longest main-thread task meanwhile {longest(bench['longtasks'], change['start'], bench['loaded']):.0f} ms;"
                  f" {rows_in_dom} rows in the document")

            def timed(action, what):
                """Times ACTION (a click or typing) to the next frame drawn after its event."""
                before = len(driver.execute_script("return window.__bench.events"))
                action()
                wait_until(what, lambda: all(e["drawn"] for e in driver.execute_script(
                    "return window.__bench.events")[before:]) and len(driver.execute_script(
                        "return window.__bench.events")) > before)
                bench = driver.execute_script("return window.__bench")
                events = bench["events"][before:]
                start, end = events[0]["start"], max(e["drawn"] for e in events)
                return end - start, longest(bench["longtasks"], start, end)

            for title, kind in (("评分", "numbers"), ("评估时间", "times"), ("计算机", "names"), ("内存 M", "numbers")):
                head = driver.find_element(By.XPATH, f"//th[text()='{title}']")
                took, stalls = [], []
                for _ in range(args.repeat):
                    ms, stall = timed(head.click, f"the sort by {title}")
                    took.append(ms)
                    stalls.append(stall)
                print(f"sort by {title} ({kind}): median {statistics.median(took):.0f} ms "
                      f"(of {', '.join(f'{t:.0f}' for t in took)}), longest task {max(stalls):.0f} ms")
            box = driver.find_element(By.ID, "filter")
            ms, stall = timed(lambda: box.send_keys("9"), "the filter")
            print(f"filter (one letter typed): {ms:.0f} ms, longest task {stall:.0f} ms")
        finally:
            driver.quit()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
