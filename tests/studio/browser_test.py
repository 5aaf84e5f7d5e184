#!/usr/bin/env python3
"""The studio's page in a real browser (headless Chromium through Selenium).

Opens the page with its token, types a command with a misspelled word, sees
the error and the suggestion at the slot, takes the suggestion, writes the
card and compares it byte for byte with what quorvelcompiler writes for the
saved configuration (the time stamp in boot5500.bin's information text
masked), then tries a sentence and sees its slot.

With --screenshots DIR it saves pictures of the page on the way
(scripts/make-screenshots.sh).

Exit status 77 (CTest: skipped) when Chromium, its driver or Selenium is not
installed; scripts/test.sh installs them.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77


def find_browser():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def masked(data):
    return re.sub(rb"(   compiled  : )[^\n]*", rb"\1<time stamp>", data, count=1)


def card_files(directory):
    files = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, directory)] = masked(f.read())
    return files


def start_studio(args, config, card):
    # Started in the work directory with paths relative to it, as a user
    # would, so the page (and its pictures) show short names.
    kit = os.path.relpath(args.kit, args.work) + "/"
    process = subprocess.Popen(
        [os.path.abspath(args.quorvel), "studio", "-d", kit, "-c", os.path.basename(config),
         "-s", os.path.basename(card), "--port", "0"],
        cwd=args.work, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.time() + 20
    while time.time() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        match = re.search(r"(http://127\.0\.0\.1:\d+/\?token=[0-9a-f]{32})", line)
        if match:
            return process, match.group(1)
    process.kill()
    raise SystemExit("quorvel studio printed no address: " + process.stderr.read())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quorvel", required=True)
    parser.add_argument("--compiler", required=True)
    parser.add_argument("--kit", required=True)
    parser.add_argument("--config", required=True, help="the configuration to start from")
    parser.add_argument("--work", required=True)
    parser.add_argument("--screenshots", help="save the page's pictures into this directory")
    args = parser.parse_args()

    browser = find_browser()
    driver_path = shutil.which("chromedriver")
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        print("SKIPPED: python3-selenium is not installed (scripts/test.sh installs it)")
        return SKIP
    if not browser or not driver_path:
        print("SKIPPED: chromium or chromium-driver is not installed (scripts/test.sh installs them)")
        return SKIP

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    config = os.path.join(args.work, "home.cfg")
    card = os.path.join(args.work, "card")
    reference = os.path.join(args.work, "reference")
    with open(args.config, "rb") as f:
        original = f.read()
    with open(config, "wb") as f:
        f.write(original)

    studio, address = start_studio(args, config, card)
    options = webdriver.ChromeOptions()
    options.binary_location = browser
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--window-size=1280,1600", "--user-data-dir=" + os.path.join(args.work, "profile")):
        options.add_argument(flag)
    page = webdriver.Chrome(service=Service(driver_path), options=options)
    failed = True
    try:
        wait = WebDriverWait(page, 20)
        page.get(address)
        wait.until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "yes")
        wait.until(lambda d: "configuration is fine" in d.find_element(By.ID, "status").text)

        def shoot(name, element_id=None):
            if not args.screenshots:
                return
            os.makedirs(args.screenshots, exist_ok=True)
            target = os.path.join(args.screenshots, "studio-" + name + ".png")
            if element_id:
                shown = page.find_element(By.ID, element_id)
                page.execute_script("arguments[0].scrollIntoView({block: 'start'});", shown)
                time.sleep(0.2)
                shown.screenshot(target)
            else:
                page.save_screenshot(target)

        shoot("overview")
        if args.screenshots:
            shoot("settings", "settings")
            shoot("magic-word", "magic")

        # A misspelled word: the error and the suggestion appear at its slot.
        slot = page.find_element(By.ID, "command-13")
        slot.send_keys("rollläden hoch")
        findings = page.find_element(By.ID, "findings-13")
        wait.until(lambda d: "error" in findings.text)
        assert "ROLLLAEDEN" in findings.text, findings.text
        shoot("commands", "commands")
        suggestion = wait.until(lambda d: d.find_element(
            By.XPATH, "//div[@id='findings-13']//button[@class='suggestion' and text()='ROLLLAEDEN']"))
        suggestion.click()
        wait.until(lambda d: d.find_element(By.ID, "command-13").get_attribute("value") == "ROLLLAEDEN hoch")
        wait.until(lambda d: d.find_element(By.ID, "findings-13").text == "")
        wait.until(lambda d: "configuration is fine" in d.find_element(By.ID, "status").text)

        # Write the card; the saved file is the original with the new command.
        page.find_element(By.ID, "write-button").click()
        wait.until(lambda d: "Card written" in d.find_element(By.ID, "write-result").text)
        with open(config, "rb") as f:
            saved = f.read()
        expected = original.replace(b"__COMMAND12:\nALLES AUS\n", b"__COMMAND12:\nALLES AUS\n__COMMAND13:\nROLLLAEDEN hoch\n")
        assert saved == expected, saved.decode(errors="replace")
        compiled = subprocess.run([args.compiler, "-d", args.kit.rstrip("/") + "/", "-c", config, "-s", reference],
                                  capture_output=True)
        assert compiled.returncode == 0, compiled.stdout.decode(errors="replace")
        written, wanted = card_files(card), card_files(reference)
        assert sorted(written) == sorted(wanted), (sorted(written), sorted(wanted))
        different = [name for name in wanted if written[name] != wanted[name]]
        assert not different, "card files differ from the compiler's: %s" % different

        # Try a sentence: it lands in the new slot.
        phrase = page.find_element(By.ID, "try-phrase")
        phrase.send_keys("Rollläden hoch", Keys.ENTER)
        wait.until(lambda d: "accepted as command slot 13" in d.find_element(By.ID, "try-result").text)
        shoot("try-it", "try")
        if args.screenshots:
            page.find_element(By.ID, "network-button").click()
            wait.until(lambda d: d.execute_script(
                "const i = document.getElementById('network-image'); return i !== null && i.complete;")
                or "dot" in d.find_element(By.ID, "network-picture").text)
            shoot("network", "network")
            shoot("write-card", "card")
        failed = False
    finally:
        if failed:
            print("page status:", page.find_element(By.ID, "status").text)
        page.quit()
        studio.send_signal(signal.SIGINT)
        try:
            studio.wait(timeout=10)
        except subprocess.TimeoutExpired:
            studio.kill()
    if studio.returncode != 0:
        print("quorvel studio ended with status", studio.returncode, studio.stderr.read())
        return 1
    print("browser test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
