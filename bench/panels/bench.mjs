// Builds the side-panel benchmark page (production build), serves it on
// 127.0.0.1, and times the file explorer or the search panel in Debian's
// Chromium against the engine call each draws from, in interleaved rounds.
// Usage: node bench.mjs explorer | search-panel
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

const which = process.argv[2];
if (which !== "explorer" && which !== "search-panel") {
  console.error("usage: bench.mjs explorer | search-panel");
  process.exit(2);
}
const ROUNDS = 15;

/** A word of the generator's common words, found in most notes. */
const COMMON_WORD = "plan";
const TARGETS = { firstPaint: 3.0, expandAll: 2.0, search: 1.3 };
const MIME = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const out = await mkdtemp(join(tmpdir(), "corvane-bench-panels-"));
const entry = join(web, "app", "src", "main.tsx");
await build({
  root: join(here, "page"),
  base: "./",
  logLevel: "warn",
  configFile: false,
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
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
await page.waitForFunction(() => window.benchReady === true, undefined, { timeout: 120_000 });

/** Interleaved rounds of the panel and its baseline; answers both medians. */
async function compare(panel, baseline, argument) {
  const samples = { panel: [], baseline: [] };
  for (let round = 0; round < ROUNDS; round++) {
    const order = round % 2 ? ["baseline", "panel"] : ["panel", "baseline"];
    for (const kind of order) samples[kind].push(await page.evaluate(kind === "panel" ? panel : baseline, argument));
  }
  return { panel: median(samples.panel), baseline: median(samples.baseline) };
}

const figures = [];
if (which === "explorer") {
  // One warm-up of each, so both run compiled code.
  await page.evaluate(() => window.timeExplorerMount());
  await page.evaluate(() => window.timeTreeAfterSave());
  const paint = await compare(() => window.timeExplorerMount(), () => window.timeTreeAfterSave());
  console.log(`explorer first paint: ${paint.panel.toFixed(2)} ms, getTree after a save ${paint.baseline.toFixed(2)} ms`);
  figures.push(`explorer-first-paint: ${(paint.panel / paint.baseline).toFixed(2)}x (target <= ${TARGETS.firstPaint.toFixed(2)}x)`);
  const expand = await compare(() => window.timeExpandAll(), () => window.timeTreeAfterSave());
  console.log(`explorer expand all: ${expand.panel.toFixed(2)} ms, getTree after a save ${expand.baseline.toFixed(2)} ms`);
  figures.push(`explorer-expand-all: ${(expand.panel / expand.baseline).toFixed(2)}x (target <= ${TARGETS.expandAll.toFixed(2)}x)`);
} else {
  const hits = await page.evaluate((word) => window.hits(word), COMMON_WORD);
  console.log(`search "${COMMON_WORD}": ${hits} hits`);
  await page.evaluate((word) => window.timeSearchPanel(word), COMMON_WORD);
  await page.evaluate((word) => window.timeSearch(word), COMMON_WORD);
  const search = await compare(
    (word) => window.timeSearchPanel(word),
    (word) => window.timeSearch(word),
    COMMON_WORD,
  );
  console.log(`search panel results: ${search.panel.toFixed(2)} ms, vault.search ${search.baseline.toFixed(2)} ms`);
  figures.push(`search-panel-results: ${(search.panel / search.baseline).toFixed(2)}x (target <= ${TARGETS.search.toFixed(2)}x)`);
}
for (const line of figures) console.log(line);
await browser.close();
server.close();
await rm(out, { recursive: true, force: true });
