// Opens a page in headless chromium, waits until <folio-viewer> has painted
// its first page (or the time runs out) and saves a screenshot.
//   node screenshot.mjs URL OUTPUT.png [DEVICE_PIXEL_RATIO]
import puppeteer from "puppeteer-core";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { CHROMIUM, CHROMIUM_FLAGS } from "./harness.mjs";

const [url, output, ratio = "1"] = process.argv.slice(2);
if (!url || !output) {
  console.error("usage: node screenshot.mjs URL OUTPUT.png [DEVICE_PIXEL_RATIO]");
  process.exit(2);
}
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "folio-shot-"));
const browser = await puppeteer.launch({
  executablePath: CHROMIUM, args: [...CHROMIUM_FLAGS, `--user-data-dir=${profile}`], headless: true,
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 860, deviceScaleFactor: Number(ratio) });
  const painted = page.evaluateOnNewDocument(() => {
    window.folioPainted = new Promise((resolve) => document.addEventListener("folio-painted", resolve, { capture: true, once: true }));
  });
  await painted;
  await page.goto(url);
  await Promise.race([page.evaluate(() => window.folioPainted), new Promise((resolve) => setTimeout(resolve, 15000))]);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await page.screenshot({ path: output });
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
