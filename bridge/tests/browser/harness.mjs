// Starts what the element tests need, each on a loopback port of its own:
// folio-imaged with the sample documents, a page server for bridge/web (one
// allowed origin and one that is not), folio-agent with a fresh home folder,
// and Debian's chromium through puppeteer-core.
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const webDir = path.resolve(here, "../../web");

export const CHROMIUM = process.env.FOLIO_CHROMIUM || "/usr/bin/chromium";
export const CHROMIUM_FLAGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--font-render-hinting=none",
];

// Starts a program and resolves with it and the first line it prints.
export function startProgram(program, args, env = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "inherit"] });
    const lines = readline.createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`${program} did not start`)), 15000);
    child.once("error", reject);
    child.once("exit", (code) => reject(new Error(`${program} ended with ${code}`)));
    lines.once("line", (line) => {
      clearTimeout(timer);
      lines.on("line", () => {});
      resolve({ child, line });
    });
  });
}

export function portOf(line) {
  const match = /http:\/\/127\.0\.0\.1:(\d+)/.exec(line);
  if (!match) throw new Error(`no port in "${line}"`);
  return Number(match[1]);
}

// Serves bridge/web and the extra pages given (path -> html).
export function startPageServer(extraPages = {}) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    if (extraPages[url.pathname]) {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      return response.end(extraPages[url.pathname]);
    }
    const name = path.basename(url.pathname);
    const file = path.join(webDir, name);
    if (!name.endsWith(".html") || !fs.existsSync(file)) {
      response.writeHead(404);
      return response.end();
    }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Everything for one run; stop() ends it all and removes the folders.
export async function startWorld({ bin, documents, allowedExtra = [] }) {
  const world = { children: [], servers: [] };
  world.scratch = fs.mkdtempSync(path.join(os.tmpdir(), "folio-bridge-"));
  world.home = path.join(world.scratch, "agent");
  world.userHome = path.join(world.scratch, "user");
  world.printed = path.join(world.scratch, "printed");
  for (const folder of [world.home, world.userHome, world.printed, path.join(world.userHome, "records"),
    path.join(world.userHome, "records", "2026"), path.join(world.userHome, "downloads")])
    fs.mkdirSync(folder, { recursive: true });
  fs.mkdirSync(path.join(world.userHome, ".secret"));
  fs.copyFileSync(path.join(bin, "orvane.jpg"), path.join(world.home, "orvane.jpg"));

  const imaged = await startProgram(path.join(bin, "folio-imaged"), ["--root", documents, "--port", "0"]);
  world.children.push(imaged.child);
  world.imagedPort = portOf(imaged.line);

  world.pages = await startPageServer(world.extraPages || {});
  world.servers.push(world.pages);
  world.pageOrigin = `http://127.0.0.1:${world.pages.address().port}`;
  world.otherPages = await startPageServer();
  world.servers.push(world.otherPages);
  world.otherOrigin = `http://127.0.0.1:${world.otherPages.address().port}`;

  fs.writeFileSync(path.join(world.home, "config.ini"),
    "[ConfigInfo]\r\n" +
    `UrlLink=http://127.0.0.1:${world.imagedPort}/folio\r\n` +
    `ImagePath=${world.userHome}/downloads/\r\n` +
    "[Agent]\r\n" +
    `AllowedOrigins=${[world.pageOrigin, ...allowedExtra].join(" ")}\r\n`);

  const agent = await startProgram(path.join(bin, "folio-agent"), ["--port", "0", "--home", world.home], {
    HOME: world.userHome,
    FOLIO_PRINT_COMMAND: `cp -t ${world.printed}`,
    XDG_CACHE_HOME: path.join(world.scratch, "cache"),
  });
  world.children.push(agent.child);
  world.agent = `http://127.0.0.1:${portOf(agent.line)}`;

  const { default: puppeteer } = await import("puppeteer-core");
  world.browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    args: [...CHROMIUM_FLAGS, `--user-data-dir=${path.join(world.scratch, "chromium")}`],
    headless: true,
    protocolTimeout: 60000,
  });

  world.stop = async () => {
    if (world.browser) await world.browser.close().catch(() => {});
    for (const server of world.servers) server.close();
    for (const child of world.children) {
      child.removeAllListeners("exit");
      child.kill("SIGTERM");
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
    fs.rmSync(world.scratch, { recursive: true, force: true });
  };
  return world;
}
