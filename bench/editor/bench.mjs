// Builds the benchmark page, serves it on 127.0.0.1, and times both editors in
// Debian's Chromium through playwright-core in interleaved rounds.
import { createServer } from "node:http";
import { readFile, mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, extname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const web = join(here, "..", "..", "web");
const require = createRequire(join(web, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
const playwright = await import(pathToFileURL(require.resolve("playwright-core")).href);
const chromium = playwright.chromium ?? playwright.default.chromium;

const OPEN_ROUNDS = 7;
const KEY_ROUNDS = 5;
const KEYS_PER_ROUND = 10;
const SCROLL_STEPS = 10;
const NOTES = [
  ["1mb", "big.md"],
  ["10k-lines", "lines.md"],
];
const TARGETS = { open: 2.0, type: 1.5, scroll: 1.5, html: 2.5 };
const HTML_ROUNDS = 9;
const MIME = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const out = await mkdtemp(join(tmpdir(), "corvane-bench-editor-"));
const entry = join(web, "app", "src", "main.tsx");
await build({
  root: join(here, "page"),
  base: "./",
  logLevel: "warn",
  configFile: false,
  // The page lives outside the workspaces: bare imports resolve as from web/.
  plugins: [
    {
      name: "resolve-from-web",
      async resolveId(source, importer) {
        if (source.startsWith(".") || source.startsWith("/") || source.startsWith("\0") || importer === entry) return null;
        return this.resolve(source, entry, { skipSelf: true });
      },
    },
  ],
  build: { outDir: out, emptyOutDir: true, target: "es2022", minify: true, chunkSizeWarningLimit: 10_000 },
});

const server = createServer(async (request, response) => {
  const path = join(out, decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname).replace(/\/$/, "/index.html"));
  try {
    const body = await readFile(path);
    response.writeHead(200, { "content-type": MIME[extname(path)] ?? "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const page = await browser.newPage({ viewport: { width: 1100, height: 900 } });
page.on("pageerror", (error) => console.error("page error:", String(error)));
await page.goto(url);
await page.waitForFunction(() => window.benchReady === true);

const figures = [];
for (const [label, note] of NOTES) {
  const open = { corvane: [], bare: [] };
  for (let round = 0; round < OPEN_ROUNDS; round++) {
    for (const kind of round % 2 ? ["bare", "corvane"] : ["corvane", "bare"]) open[kind].push(await page.evaluate(([k, n]) => window.timeOpen(k, n), [kind, note]));
  }
  const type = { corvane: [], bare: [] };
  const scroll = { corvane: [], bare: [] };
  for (let round = 0; round < KEY_ROUNDS; round++) {
    for (const kind of round % 2 ? ["bare", "corvane"] : ["corvane", "bare"]) {
      await page.evaluate(([k, n]) => window.prepare(k, n), [kind, note]);
      for (let key = 0; key < KEYS_PER_ROUND; key++) {
        await page.evaluate(() => window.armKey());
        await page.keyboard.press("x");
        type[kind].push(await page.evaluate(() => window.lastKeyMs()));
      }
      for (let step = 0; step < SCROLL_STEPS; step++) scroll[kind].push(await page.evaluate(() => window.timeScroll()));
    }
  }
  await page.evaluate(() => window.unmount());
  for (const [name, samples, target] of [
    ["open", open, TARGETS.open],
    ["type", type, TARGETS.type],
    ["scroll", scroll, TARGETS.scroll],
  ]) {
    const corvane = median(samples.corvane);
    const bare = median(samples.bare);
    console.log(`${name} ${label}: corvane ${corvane.toFixed(2)} ms, bare CodeMirror ${bare.toFixed(2)} ms`);
    figures.push(`editor-${name}-${label}: ${(corvane / bare).toFixed(2)}x (target <= ${target.toFixed(2)}x)`);
  }
}
const html = { corvane: [], bare: [] };
for (let round = 0; round < HTML_ROUNDS; round++) {
  for (const kind of round % 2 ? ["bare", "corvane"] : ["corvane", "bare"]) html[kind].push(await page.evaluate((k) => window.timeHtml(k), kind));
}
const htmlCorvane = median(html.corvane);
const htmlParse = median(html.bare);
console.log(`html-to-markdown 1mb: corvane ${htmlCorvane.toFixed(2)} ms, DOMParser alone ${htmlParse.toFixed(2)} ms`);
figures.push(`html-to-markdown-1mb: ${(htmlCorvane / htmlParse).toFixed(2)}x (target <= ${TARGETS.html.toFixed(2)}x)`);
for (const line of figures) console.log(line);
await browser.close();
server.close();
await rm(out, { recursive: true, force: true });
