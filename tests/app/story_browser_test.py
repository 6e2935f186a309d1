#!/usr/bin/env python3
"""Opens the story site of the sample game in headless Chromium.

    story_browser_test.py ZODADER ARTIFACTS_DIR

Makes the sample game, converts it, writes its story site, then loads
index.html and one scenario file's page through the browser's DevTools
protocol (over a pipe): each page must load without a script error, a console
error or a failed load, with every picture decoded, every in-page link naming
an element, the style sheet applied, lang="ja" and UTF-8. A screenshot of each
page goes to ARTIFACTS_DIR for a person to look at.

Without chromium the test is skipped (exit 77), unless ZODADER_REQUIRE_CHROMIUM=1
(CI), where its absence fails.
"""
import base64
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

PAGES = ["index.html", "SEEN163.html"]
TIMEOUT = 60

CHECKS = r"""JSON.stringify({
  lang: document.documentElement.lang,
  charset: document.characterSet,
  scripts: document.scripts.length,
  images: document.images.length,
  brokenImages: [...document.images].filter(i => !i.complete || i.naturalWidth === 0)
                                     .map(i => i.getAttribute('src')),
  brokenAnchors: [...document.querySelectorAll('a[href^="#"]')]
                     .map(a => a.getAttribute('href'))
                     .filter(h => !document.getElementById(h.slice(1))),
  outside: [...document.querySelectorAll('[href],[src]')]
               .map(e => e.getAttribute('href') || e.getAttribute('src'))
               .filter(v => v.includes(':')),
  styled: getComputedStyle(document.body).backgroundColor,
  texts: document.querySelectorAll('p.text').length,
  rows: document.querySelectorAll('tbody tr').length,
})"""


class Browser:
    """Headless Chromium driven through --remote-debugging-pipe (fds 3 and 4)."""

    def __init__(self, binary, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def pipes():
            # through fresh descriptors: a pipe may itself be 3 or 4, and dup2
            # onto itself would keep it closed on exec
            read_end, write_end = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(read_end, 3)
            os.dup2(write_end, 4)

        args = [binary, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + profile, "--remote-debugging-pipe",
                "--hide-scrollbars"]
        if os.geteuid() == 0:
            args.append("--no-sandbox")  # the sandbox refuses to run as root
        self.log = open(os.path.join(profile, "..", "chromium.log"), "wb")
        self.proc = subprocess.Popen(args + ["about:blank"], preexec_fn=pipes, close_fds=False,
                                     stdout=self.log, stderr=subprocess.STDOUT)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def receive(self):
        while b"\0" not in self.buffer:
            ready, _, _ = select.select([self.from_browser], [], [], TIMEOUT)
            if not ready:
                raise RuntimeError("chromium did not answer within %d s" % TIMEOUT)
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.receive()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.proc.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def errors_of(events):
    """The events that report a fault of the page."""
    faults = []
    for e in events:
        method, params = e.get("method"), e.get("params", {})
        if method == "Runtime.exceptionThrown":
            faults.append("exception: %s" % params.get("exceptionDetails", {}).get("text"))
        elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
            entry = params["entry"]
            faults.append("log: %s %s" % (entry.get("text"), entry.get("url", "")))
        elif method == "Runtime.consoleAPICalled" and params.get("type") == "error":
            faults.append("console: %s" % params.get("args"))
        elif method == "Network.loadingFailed":
            faults.append("load failed: %s" % params.get("errorText"))
    return faults


def open_page(browser, url, shot):
    target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})[
        "sessionId"]
    for domain in ("Page", "Runtime", "Log", "Network"):
        browser.call(domain + ".enable", session=session)
    browser.call("Emulation.setDeviceMetricsOverride",
                 {"width": 1000, "height": 1400, "deviceScaleFactor": 1, "mobile": False},
                 session=session)
    browser.events.clear()
    browser.call("Page.navigate", {"url": url}, session=session)
    # The load event of about:blank may still be on its way: wait until the
    # page itself has loaded.
    ready = "document.readyState === 'complete' && location.href === %s" % json.dumps(url)
    for _ in range(TIMEOUT * 10):
        done = browser.call("Runtime.evaluate", {"expression": ready, "returnByValue": True},
                            session=session)
        if done["result"].get("value") is True:
            break
        time.sleep(0.1)
    else:
        raise RuntimeError("%s did not load within %d s" % (url, TIMEOUT))
    result = browser.call("Runtime.evaluate", {"expression": CHECKS, "returnByValue": True},
                          session=session)
    checks = json.loads(result["result"]["value"])
    png = browser.call("Page.captureScreenshot", {"format": "png"}, session=session)["data"]
    with open(shot, "wb") as f:
        f.write(base64.b64decode(png))
    faults = errors_of(browser.events)
    browser.call("Target.closeTarget", {"targetId": target})
    return checks, faults


def main():
    zodader, artifacts = sys.argv[1], sys.argv[2]
    binary = shutil.which("chromium") or shutil.which("chromium-browser")
    if binary is None:
        message = "chromium is not installed: the story pages are not opened in a browser"
        if os.environ.get("ZODADER_REQUIRE_CHROMIUM") == "1":
            print("FAIL: " + message)
            return 1
        print("SKIP: " + message)
        return 77
    failed = []
    with tempfile.TemporaryDirectory(prefix="zodader-story-browser-") as tmp:
        game, out, site = (os.path.join(tmp, d) for d in ("game", "out", "site"))
        for args in (["sample-game", game], ["convert", "--game", game, "--out", out, "-q"],
                     ["story", out, site]):
            subprocess.run([zodader] + args, check=True, stdout=subprocess.DEVNULL)
        os.makedirs(artifacts, exist_ok=True)
        profile = os.path.join(tmp, "profile")
        os.makedirs(profile)
        browser = Browser(binary, profile)
        try:
            for page in PAGES:
                shot = os.path.join(artifacts, "story-" + page.replace(".html", ".png"))
                checks, faults = open_page(browser, "file://" + os.path.join(site, page), shot)
                problems = list(faults)
                if checks["lang"] != "ja" or checks["charset"] != "UTF-8":
                    problems.append("lang %s, charset %s" % (checks["lang"], checks["charset"]))
                if checks["scripts"] != 0 or checks["outside"]:
                    problems.append("scripts or outside addresses: %s" % checks)
                if checks["brokenImages"] or checks["brokenAnchors"]:
                    problems.append("broken: %s %s" % (checks["brokenImages"][:5],
                                                        checks["brokenAnchors"][:5]))
                if checks["styled"] != "rgb(247, 243, 234)":
                    problems.append("style sheet not applied (%s)" % checks["styled"])
                if page == "index.html" and checks["rows"] != 77:
                    problems.append("%d rows in the index, expected 77" % checks["rows"])
                if page != "index.html" and (checks["texts"] == 0 or checks["images"] == 0):
                    problems.append("no texts or no pictures: %s" % checks)
                print("%s: %s %d texts, %d pictures, screenshot %s" % (
                    page, "FAIL" if problems else "ok", checks["texts"], checks["images"], shot))
                for p in problems:
                    print("  " + p)
                if problems:
                    failed.append(page)
        except (RuntimeError, OSError) as e:
            print("FAIL: %s" % e)
            failed.append(str(e))
        finally:
            browser.close()
            if failed:
                with open(os.path.join(tmp, "chromium.log"), errors="replace") as log:
                    print("chromium's output:\n" + log.read()[-4000:])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
