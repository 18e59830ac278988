// Times <folio-viewer> in chromium: DisplayImage until the first page is
// painted, and the next page (prepared ahead by the agent) until painted.
//   node first_page.mjs PAGE_URL NUMBER RUNS   -> one JSON line of seconds
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const browserTests = path.resolve(here, "../../bridge/tests/browser");
const require = createRequire(path.join(browserTests, "package.json"));
const puppeteer = (await import(require.resolve("puppeteer-core"))).default;
const { CHROMIUM, CHROMIUM_FLAGS } = await import(path.join(browserTests, "harness.mjs"));

const [url, number, runs = "5"] = process.argv.slice(2);
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "folio-bench-"));
const browser = await puppeteer.launch({ executablePath: CHROMIUM, args: [...CHROMIUM_FLAGS, `--user-data-dir=${profile}`], headless: true });
const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(url);
  await page.waitForFunction(() => customElements.get("folio-viewer"));
  await page.evaluate(() => document.getElementById("FolioProcess").ready);
  const first = [], next = [];
  for (let run = 0; run < Number(runs); ++run) {
    first.push(await page.evaluate(async (n) => {
      const start = performance.now();
      await document.getElementById("FolioProcess").DisplayImage(n);
      return (performance.now() - start) / 1000;
    }, number));
    for (let step = 0; step < 3; ++step) {
      await new Promise((resolve) => setTimeout(resolve, 400)); // the agent prepares the next page
      next.push(await page.evaluate(() => new Promise((resolve) => {
        const viewer = document.getElementById("FolioProcess");
        const start = performance.now();
        viewer.addEventListener("folio-painted", () => resolve((performance.now() - start) / 1000), { once: true });
        viewer.command(32815);
      })));
    }
  }
  console.log(JSON.stringify({ first: median(first), next: median(next), firstRuns: first, nextRuns: next }));
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
