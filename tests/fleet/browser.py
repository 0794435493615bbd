"""Headless Chromium for the fleet page's test and benchmark: Debian's
chromium, driven through chromium-driver by Selenium (scripts/bootstrap-browser.sh
installs them)."""

import shutil
import sys
import time
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PAGE = ROOT / "fleet" / "quelmo-fleet.html"
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
except ImportError:
    sys.exit("python3-selenium is missing: bash scripts/bootstrap-browser.sh installs it (and Chromium)")


def page_from_zip(zip_path, into):
    """Unpacks the download zip into the folder INTO and gives its copy of the page."""
    with zipfile.ZipFile(zip_path) as z:
        z.extractall(into)
    found = sorted(Path(into).glob("*/quelmo-fleet.html"))
    if not found:
        sys.exit(f"{zip_path} holds no quelmo-fleet.html")
    return found[0]


def start(downloads=None, width=1400, height=1100):
    """A headless Chromium that records every network request (the
    performance log) and saves downloads into DOWNLOADS."""
    for path in (CHROMIUM, CHROMEDRIVER):
        if not Path(path).exists():
            sys.exit(f"{path} is missing: bash scripts/bootstrap-browser.sh installs Chromium and its driver")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     f"--window-size={width},{height}", "--lang=zh-CN", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    if downloads:
        options.add_experimental_option("prefs", {"download.default_directory": str(downloads),
                                                  "download.prompt_for_download": False})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    if downloads:
        driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(downloads)})
    return driver


def wait_until(what, condition, timeout=60.0, every=0.05):
    """Polls CONDITION until it gives a true value (returned), or fails after TIMEOUT seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {timeout:.0f} s for {what}")
        time.sleep(every)


def status(driver):
    return driver.find_element(By.ID, "status").text


def pick_folder(driver, folder, timeout=30.0):
    """Gives FOLDER to the page's folder input, as the dialog of its 选择文件夹…
    button does, and waits until the page has read it (its status line says so)."""
    driver.find_element(By.ID, "pick-folder").send_keys(str(folder))
    return wait_until("the page to read the folder", lambda: status(driver).startswith("读取了") and status(driver),
                      timeout)


def copy_tree(source, target):
    shutil.copytree(source, target, dirs_exist_ok=True)
