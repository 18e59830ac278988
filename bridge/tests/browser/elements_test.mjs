// The elements in Debian's chromium, driven by puppeteer-core, against the
// real folio-agent and folio-imaged, the page on a loopback origin of its own.
//   node --test elements_test.mjs   (FOLIO_BIN and FOLIO_DOCUMENTS name the build's folders)
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";

import { startWorld } from "./harness.mjs";

const bin = process.env.FOLIO_BIN;
const documents = process.env.FOLIO_DOCUMENTS;
if (!bin || !documents) throw new Error("FOLIO_BIN and FOLIO_DOCUMENTS must name the build's bin/ and sample documents");

let world;
let page;

// The viewer's state as the page sees it.
const panes = () => page.evaluate(() =>
  [...document.getElementById("FolioProcess").shadowRoot.querySelectorAll(".pane")].map((p) => p.textContent));
// Pixels stay in the page: snapshots of the cell's canvas by name, compared there.
const snapshot = (name) => page.evaluate((n) => {
  const canvas = document.getElementById("FolioProcess").shadowRoot.querySelector(".cell canvas");
  window.snapshots = window.snapshots || {};
  window.snapshots[n] = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
}, name);
// How many pixels of two snapshots differ clearly.
const differing = (a, b) => page.evaluate((a, b) => {
  const x = window.snapshots[a].data, y = window.snapshots[b].data;
  if (x.length !== y.length) return Infinity;
  let count = 0;
  for (let i = 0; i < x.length; i += 4)
    if (Math.abs(x[i] - y[i]) + Math.abs(x[i + 1] - y[i + 1]) + Math.abs(x[i + 2] - y[i + 2]) > 30) ++count;
  return count;
}, a, b);
// Waits until the next "folio-painted" after `action`.
async function paintedAfter(action) {
  const painted = page.evaluate(() => new Promise((resolve) =>
    document.getElementById("FolioProcess").addEventListener("folio-painted", (e) => resolve(e.detail), { once: true })));
  await action();
  return painted;
}
const shadow = (selector) => page.evaluateHandle((s) =>
  document.getElementById("FolioProcess").shadowRoot.querySelector(s), selector);
const clickShadow = async (selector) => (await shadow(selector)).asElement().click();
const toolbar = (command) => clickShadow(`.toolbar button[data-command="${command}"]`);
const waitShadow = (selector) => page.waitForFunction((s) =>
  document.getElementById("FolioProcess").shadowRoot.querySelector(s), { timeout: 10000 }, selector);
const waitPane = (index, text) => page.waitForFunction((i, t) =>
  document.getElementById("FolioProcess").shadowRoot.querySelectorAll(".pane")[i].textContent === t,
{ timeout: 10000 }, index, text);

before(async () => {
  world = await startWorld({ bin, documents });
  page = await world.browser.newPage();
  page.on("pageerror", (error) => console.error("page error:", error.message));
  await page.setViewport({ width: 1200, height: 900 });
  await page.goto(`${world.pageOrigin}/sample.html?agent=${world.agent}`);
  await page.waitForFunction(() => customElements.get("folio-viewer"));
  await page.evaluate(() => new Promise((resolve) => {
    const viewer = document.getElementById("FolioProcess");
    if (viewer.ready) viewer.ready.then(resolve); else viewer.addEventListener("folio-ready", resolve, { once: true });
  }));
});

after(async () => {
  if (world) await world.stop();
});

describe("<folio-viewer>", () => {
  it("DisplayImage shows page 1 and settles when it is painted", async () => {
    await page.evaluate(() => document.getElementById("FolioProcess").DisplayImage("1001"));
    const [message, pageText, zoom] = await panes();
    assert.equal(message, "Orvane Folioview V1.0.6");
    assert.equal(pageText, "第1页/共3页");
    assert.match(zoom, /^缩放比例: \d+%$/);
    await snapshot("first");
    // The page is drawn: most of the canvas is not the surround.
    const share = await page.evaluate(() => {
      const data = window.snapshots.first.data;
      let pagePixels = 0;
      for (let i = 0; i < data.length; i += 4)
        if (!(data[i] === 228 && data[i + 1] === 231 && data[i + 2] === 236)) ++pagePixels;
      return pagePixels / (data.length / 4);
    });
    assert.ok(share > 0.5, `only ${share} of the canvas shows the page`);
    // Toolbar: 18 buttons with the viewer's icons, in the window's order.
    const icons = await page.evaluate(() => [...document.getElementById("FolioProcess").shadowRoot
      .querySelectorAll(".toolbar button img")].map((img) => img.complete && img.naturalWidth > 0));
    assert.equal(icons.length, 18);
    assert.ok(icons.every(Boolean), "every toolbar icon loaded");
  });

  it("a record that does not exist settles too, with the server's failure shown", async () => {
    const settled = page.evaluate(() => document.getElementById("FolioProcess").DisplayImage("999999"));
    await waitShadow(".dialog.message");
    const text = await page.evaluate(() => document.getElementById("FolioProcess").shadowRoot.querySelector(".dialog.message").textContent);
    assert.match(text, /影像服务器返回失败信息/);
    await clickShadow(".dialog.message button");
    await settled;
    await page.evaluate(() => document.getElementById("FolioProcess").DisplayImage("1001"));
    assert.equal((await panes())[1], "第1页/共3页");
  });

  it("paging through the toolbar changes the page painted", async () => {
    await snapshot("page1");
    await paintedAfter(() => toolbar(32815));
    await waitPane(1, "第2页/共3页");
    await snapshot("page2");
    assert.ok(await differing("page1", "page2") > 1000, "page 2 looks different from page 1");
    await paintedAfter(() => toolbar(32817));
    await waitPane(1, "第3页/共3页");
    await paintedAfter(() => toolbar(32814));
    await waitPane(1, "第1页/共3页");
    await snapshot("page1again");
    assert.equal(await differing("page1", "page1again"), 0, "page 1 again, pixel for pixel");
  });

  it("zoom presets and rotation change what is painted, as pixels", async () => {
    await paintedAfter(() => page.evaluate(() => document.getElementById("FolioProcess").command(32772))); // 25 %
    await waitPane(2, "缩放比例: 25%");
    await snapshot("upright");
    await paintedAfter(() => toolbar(32828)); // 180 degrees
    await snapshot("turned");
    // At 25 % the page fits and is centred, so the turned drawing is the upright one upside down
    // (the page's soft shadow below it aside).
    const { mismatches, sampled } = await page.evaluate(() => {
      const { width, height, data: up } = window.snapshots.upright;
      const down = window.snapshots.turned.data;
      let mismatches = 0, sampled = 0;
      for (let y = 4; y < height - 4; y += 3) {
        for (let x = 4; x < width - 4; x += 3, ++sampled) {
          const a = (y * width + x) * 4, b = ((height - 1 - y) * width + (width - 1 - x)) * 4;
          if (Math.abs(up[a] - down[b]) > 48) ++mismatches;
        }
      }
      return { mismatches, sampled };
    });
    assert.ok(mismatches < sampled * 0.02, `${mismatches} of ${sampled} samples differ from the upright page turned`);
    assert.ok(await differing("upright", "turned") > 1000, "the turn changed the drawing");

    await paintedAfter(() => toolbar(32819)); // zoom in: 25 x 1.25
    await waitPane(2, "缩放比例: 31%");
    await snapshot("larger");
    assert.ok(await differing("turned", "larger") > 1000);
    await paintedAfter(() => toolbar(32824)); // fit width again
  });

  it("dragging, the wheel and the keys scroll the page as the control does", async () => {
    const view = () => page.evaluate(() => {
      const v = [...document.getElementById("FolioProcess").cells.values()][0].view;
      return { sx: v.sx, sy: v.sy, zoom: v.zoom };
    });
    const waitView = (test, values) => page.waitForFunction(test, { timeout: 10000 }, values);
    await paintedAfter(() => page.evaluate(() => document.getElementById("FolioProcess").command(32774))); // 100 %
    const start = await view();
    assert.equal(start.zoom, 100);
    const scrolledTo = (sx, sy) => waitView(([x, y]) => {
      const v = [...document.getElementById("FolioProcess").cells.values()][0].view;
      return v.sx === x && v.sy === y;
    }, [sx, sy]);
    const box = await (await shadow(".cell")).asElement().boundingBox();
    // Dragging 30 pixels to the left scrolls the page 30 pixels to the right.
    await page.mouse.move(box.x + 300, box.y + 200);
    await page.mouse.down();
    await page.mouse.move(box.x + 285, box.y + 200);
    await page.mouse.move(box.x + 270, box.y + 200);
    await page.mouse.up();
    await scrolledTo(start.sx + 30, start.sy);
    // Dragging far to the right and 50 pixels down: the scroll position stops at 0 on the left.
    await page.mouse.move(box.x + 40, box.y + 100);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 40, box.y + 150);
    await page.mouse.up();
    await scrolledTo(0, start.sy - 50);
    // The wheel towards the user scrolls down by its amount; the arrow keys by 4 pixels.
    await page.mouse.wheel({ deltaY: 120 });
    await scrolledTo(0, start.sy + 70);
    await page.keyboard.press("ArrowDown");
    await scrolledTo(0, start.sy + 74);
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("ArrowUp");
    await scrolledTo(0, start.sy + 66);
    await paintedAfter(() => toolbar(32824)); // fit width again
  });

  it("the go-to dialog has the window's texts and shows the page typed", async () => {
    await toolbar(32860);
    await waitShadow('.dialog[data-dialog="294"]');
    const dialog = await page.evaluate(() => {
      const box = document.getElementById("FolioProcess").shadowRoot.querySelector('.dialog[data-dialog="294"]');
      const field = box.querySelector("input");
      return { caption: box.querySelector(".caption").textContent, text: box.textContent, value: field.value,
        focused: box.getRootNode().activeElement === field, buttons: [...box.querySelectorAll("button")].map((b) => b.textContent) };
    });
    assert.equal(dialog.caption, "跳转到");
    assert.match(dialog.text, /请输入跳转目标页码：/);
    assert.equal(dialog.value, "1");
    assert.ok(dialog.focused);
    assert.deepEqual(dialog.buttons, ["确定(O)", "取消(C)"]);
    await page.keyboard.press("Backspace");
    await page.keyboard.type("x3"); // digits only
    await paintedAfter(() => page.keyboard.press("Enter"));
    await waitPane(1, "第3页/共3页");
  });

  it("the custom zoom dialog refuses a zoom outside 2..2000 and stays open", async () => {
    const boxText = () => page.evaluate(() => document.getElementById("FolioProcess").shadowRoot.querySelector(".dialog.message")?.textContent ?? null);
    await toolbar(32821);
    await waitShadow('.dialog[data-dialog="208"]');
    const field = await shadow('.dialog[data-dialog="208"] input');
    assert.equal(await field.evaluate((input) => input.value), "100");
    await field.evaluate((input) => { input.value = "1"; });
    await clickShadow('.dialog[data-dialog="208"] button.default');
    await waitShadow(".dialog.message");
    assert.match(await boxText(), /请输入合适的值\(2-2000\)!/);
    await clickShadow(".dialog.message button");
    // The dialog is still there and takes another value.
    await page.waitForFunction(() => {
      const root = document.getElementById("FolioProcess").shadowRoot;
      const dialog = root.querySelector('.dialog[data-dialog="208"]');
      return dialog && !dialog.querySelector("button").disabled && root.activeElement === dialog.querySelector("input");
    }, { timeout: 10000 });
    await field.evaluate((input) => { input.value = "300"; });
    await paintedAfter(() => clickShadow('.dialog[data-dialog="208"] button.default'));
    await waitPane(2, "缩放比例: 300%");
    assert.equal(await page.evaluate(() => document.getElementById("FolioProcess").shadowRoot.querySelector('.dialog[data-dialog="208"]')), null);
    await paintedAfter(() => toolbar(32824));
  });

  it("saving asks for a folder below the home folder and writes the pages there", async () => {
    await toolbar(32868);
    await waitShadow(".dialog.picker .row[data-folder=records]");
    const listed = await page.evaluate(() => [...document.getElementById("FolioProcess").shadowRoot
      .querySelectorAll(".dialog.picker .row")].map((row) => row.dataset.folder));
    assert.ok(!listed.includes(".secret"), "hidden folders are not offered");
    const records = await shadow(".dialog.picker .row[data-folder=records]");
    await records.asElement().click({ count: 2 });
    await waitShadow(".dialog.picker .row[data-folder='2026']");
    await clickShadow(".dialog.picker .row[data-folder='2026']");
    await clickShadow(".dialog.picker button.default");
    await waitShadow(".dialog.message");
    const text = await page.evaluate(() => document.getElementById("FolioProcess").shadowRoot.querySelector(".dialog.message").textContent);
    assert.match(text, /图像保存成功/);
    await clickShadow(".dialog.message button");
    const folder = path.join(world.userHome, "records", "2026");
    const pictures = fs.readdirSync(folder).filter((name) => name.endsWith(".jpg")).sort();
    assert.equal(pictures.length, 3);
    for (const picture of pictures) {
      // djpeg fails on a damaged picture; the header names the picture's size.
      execFileSync("djpeg", ["-outfile", "/dev/null", path.join(folder, picture)]);
      const header = execFileSync("djpeg", ["-pnm", "-scale", "1/8", path.join(folder, picture)]).subarray(0, 20).toString();
      assert.match(header, /^P[56]\s+\d+\s+\d+/, `${picture} decodes`);
    }
    assert.ok(fs.readdirSync(folder).some((name) => name.endsWith(".htm")), "HTML pages written");
  });

  it("the print command hands the stamped page to the print program", async () => {
    await toolbar(32869);
    const deadline = Date.now() + 10000;
    let printed = [];
    while (Date.now() < deadline && !(printed = fs.readdirSync(world.printed)).length) await new Promise((r) => setTimeout(r, 100));
    assert.equal(printed.length, 1);
    execFileSync("djpeg", ["-outfile", "/dev/null", path.join(world.printed, printed[0])]);
  });

  it("the context menu opens at the mouse with the window's entries", async () => {
    const cell = await shadow(".cell");
    const box = await cell.asElement().boundingBox();
    await page.mouse.click(box.x + 100, box.y + 80, { button: "right" });
    await waitShadow(".menu.context");
    const menu = await page.evaluate(() => {
      const root = document.getElementById("FolioProcess").shadowRoot;
      const menu = root.querySelector(".menu.context");
      return { titles: [...menu.querySelectorAll(":scope > .item")].map((item) => item.firstChild.textContent),
        left: menu.offsetLeft, top: menu.offsetTop, cellLeft: root.querySelector(".cell").offsetLeft,
        cellTop: root.querySelector(".cell").offsetTop };
    });
    assert.deepEqual(menu.titles, ["文件", "查看(", "图像", "帮助"]);
    assert.equal(menu.left, menu.cellLeft + 100);
    assert.equal(menu.top, menu.cellTop + 80);
    await page.keyboard.press("Escape");
  });

  it("a page from an origin that is not allowed gets nothing", async () => {
    const instancesBefore = fs.readdirSync(path.join(world.home, "instances")).length;
    const other = await world.browser.newPage();
    await other.goto(`${world.otherOrigin}/sample.html?agent=${world.agent}`);
    const outcome = await other.evaluate(async (agent) => {
      const result = {};
      try {
        await fetch(`${agent}/instances`, { method: "POST", body: new URLSearchParams({ kind: "viewer" }) });
        result.fetch = "answered";
      } catch (error) {
        result.fetch = "refused";
      }
      await new Promise((resolve) => setTimeout(resolve, 300));
      result.defined = Boolean(customElements.get("folio-viewer"));
      result.cells = document.getElementById("FolioProcess").shadowRoot?.querySelectorAll(".cell").length ?? 0;
      return result;
    }, world.agent);
    assert.equal(outcome.fetch, "refused");
    assert.equal(outcome.cells, 0);
    // The agent made no instance for it.
    assert.equal(fs.readdirSync(path.join(world.home, "instances")).length, instancesBefore);
    await other.close();
  });
});

// Every file below a folder, as relative paths, sorted.
function filesBelow(folder) {
  const found = [];
  const walk = (relative) => {
    for (const entry of fs.readdirSync(path.join(folder, relative), { withFileTypes: true })) {
      const name = path.join(relative, entry.name);
      if (entry.isDirectory()) walk(name); else found.push(name);
    }
  };
  walk("");
  return found.sort();
}

const fetchState = () => page.evaluate(() => {
  const root = document.getElementById("FolioGet").shadowRoot;
  const text = (id) => root.querySelector(`[data-control="${id}"]`).textContent;
  const shown = (id) => !root.querySelector(`[data-control="${id}"]`).classList.contains("hidden");
  return { state: text(210), totals: text(207), path: text(206), button: text(203), bar: root.querySelector(".fill").style.width,
    openEnabled: !root.querySelector('[data-control="202"]').disabled, animation: shown(209), icon: shown(212), done: shown(211) };
});

describe("<folio-fetch>", () => {
  const list = "2009~~A01~~1001~~~~2009~~A02~~1004~~~~end~~~~";

  it("starts ready: the bar at 50, the open-folder button disabled, the animation playing", async () => {
    await page.waitForFunction(() => document.getElementById("FolioGet").shadowRoot.querySelector('[data-control="207"]'));
    const state = await fetchState();
    assert.equal(state.bar, "50%");
    assert.equal(state.openEnabled, false);
    assert.equal(state.button, "取消");
    assert.ok(state.animation && !state.icon && !state.done);
    assert.equal(await page.evaluate(() => document.getElementById("FolioGet").bstrFilePath), `${world.userHome}/downloads/`);
  });

  it("DownloadImage writes the folder tree, pictures and HTML pages byte for byte as foliofetch does", async () => {
    await page.evaluate((text) => document.getElementById("FolioGet").DownloadImage(text), list);
    const state = await fetchState();
    assert.equal(state.state, "已下载：");
    assert.equal(state.totals, "下载完成：共 2 份 4 页");
    assert.equal(state.button, "关闭");
    assert.equal(state.bar, "100%");
    assert.ok(state.openEnabled && !state.animation && state.icon && state.done);
    assert.equal(state.path, `下载路径：${world.userHome}/downloads/2009`);

    const written = path.join(world.userHome, "downloads");
    const files = filesBelow(written);
    assert.ok(files.includes(path.join("2009", "A01", "1001.htm")) || files.some((f) => f.startsWith(path.join("2009", "A01"))));
    assert.ok(files.some((f) => f.startsWith(path.join("2009", "A02"))));
    assert.ok(!files.some((f) => f.startsWith("end")), "the list's last item is not downloaded");

    const reference = process.env.FOLIO_FETCH_REFERENCE;
    if (!reference) return;
    // The same list through the native control, into a folder of its own.
    const home = path.join(world.scratch, "reference");
    const root = path.join(world.scratch, "reference-root");
    fs.mkdirSync(home);
    fs.mkdirSync(root);
    fs.copyFileSync(path.join(world.home, "orvane.jpg"), path.join(home, "orvane.jpg"));
    fs.writeFileSync(path.join(home, "config.ini"), `[ConfigInfo]\r\nUrlLink=http://127.0.0.1:${world.imagedPort}/folio\r\n`);
    execFileSync(reference, ["--no-window", "--home", home, "--root", `${root}/`, list], { stdio: "ignore" });
    const expected = filesBelow(root);
    assert.deepEqual(files, expected);
    for (const file of expected)
      assert.ok(fs.readFileSync(path.join(written, file)).equals(fs.readFileSync(path.join(root, file))), `${file} differs`);
  });

  it("a list item whose folders would leave the download root is refused and writes nothing", async () => {
    const fresh = await world.browser.newPage();
    await fresh.goto(`${world.pageOrigin}/sample.html?agent=${world.agent}`);
    await fresh.waitForFunction(() => document.getElementById("FolioGet")?.shadowRoot?.querySelector('[data-control="207"]'));
    // Where "..~~.." would lead from the download root, and the root itself.
    const outside = () => fs.readdirSync(world.scratch).sort();
    const outsideBefore = outside();
    const downloadsBefore = filesBelow(path.join(world.userHome, "downloads"));
    const settled = fresh.evaluate(() => document.getElementById("FolioGet").DownloadImage("..~~..~~1004~~~~end~~~~"));
    await fresh.waitForFunction(() => document.getElementById("FolioGet").shadowRoot.querySelector("dialog .dialog.message"));
    const text = await fresh.evaluate(() => document.getElementById("FolioGet").shadowRoot.querySelector("dialog .dialog.message").textContent);
    assert.match(text, /下载列表项\[\.\.~~\.\.~~1004\]的文件夹名称不合法/);
    await (await fresh.evaluateHandle(() => document.getElementById("FolioGet").shadowRoot.querySelector("dialog .dialog.message button"))).asElement().click();
    await settled;
    assert.equal((await fresh.evaluate(() => document.getElementById("FolioGet").shadowRoot.querySelector('[data-control="207"]').textContent)).trimEnd(),
      "下载完成：共 0 份 0 页");
    assert.deepEqual(outside(), outsideBefore);
    assert.deepEqual(filesBelow(path.join(world.userHome, "downloads")), downloadsBefore);
    await fresh.close();
  });
});
