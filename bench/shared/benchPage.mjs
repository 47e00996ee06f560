// Loads a benchmark page into Debian's Chromium: builds the page folder with
// Vite (production build), serves the output on 127.0.0.1 and opens it
// through playwright-core, waiting until the page sets `window.benchReady`.
// The pages live outside the web workspaces, so bare imports resolve as from
// web/app/src/main.tsx.
import { createServer } from "node:http";
import { readFile, mkdtemp, rm } from "node:fs/promises";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, extname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const web = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "web");
const require = createRequire(join(web, "package.json"));

const MIME = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };
const CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];
const DEFAULT_VIEWPORT = { width: 1100, height: 900 };

/** The value after `--<name>` on the command line, or `fallback` when it is not given. */
export function commandArgument(name, fallback) {
  const index = process.argv.indexOf(`--${name}`);
  return index > 0 ? process.argv[index + 1] : fallback;
}

/** The middle value of `values` (the mean of the two middle ones for an even count). */
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/**
 * Builds `root` (a folder with index.html), serves it and opens it in Chromium.
 * Options: `prefix` of the temporary output folder, `define` for Vite,
 * `viewport`, `readyTimeoutMs` for `window.benchReady`, `minify` (default true). Answers the page and
 * `close()`, which ends the browser and the server and removes the output.
 */
export async function openBenchPage(root, { prefix = "corvane-bench-", define, viewport = DEFAULT_VIEWPORT, readyTimeoutMs, minify = true } = {}) {
  const { build } = await import(pathToFileURL(require.resolve("vite")).href);
  const playwright = await import(pathToFileURL(require.resolve("playwright-core")).href);
  const chromium = playwright.chromium ?? playwright.default.chromium;

  const out = await mkdtemp(join(tmpdir(), prefix));
  const entry = join(web, "app", "src", "main.tsx");
  await build({
    root,
    base: "./",
    logLevel: "warn",
    configFile: false,
    ...(define ? { define } : {}),
    plugins: [
      {
        name: "resolve-from-web",
        async resolveId(source, importer) {
          if (source.startsWith(".") || source.startsWith("/") || source.startsWith("\0") || importer === entry) return null;
          return this.resolve(source, entry, { skipSelf: true });
        },
      },
    ],
    build: { outDir: out, emptyOutDir: true, target: "es2022", minify, chunkSizeWarningLimit: 10_000 },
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

  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: CHROMIUM_ARGS });
  const page = await browser.newPage({ viewport });
  page.on("pageerror", (error) => console.error("page error:", String(error)));
  await page.goto(url);
  await page.waitForFunction(() => window.benchReady === true, undefined, readyTimeoutMs === undefined ? {} : { timeout: readyTimeoutMs });

  return {
    page,
    async close() {
      await browser.close();
      server.close();
      await rm(out, { recursive: true, force: true });
    },
  };
}

/**
 * Times each figure's program and baseline page functions (`window[name]()`,
 * each answering milliseconds) in interleaved rounds after a warm-up, and
 * prints a line "name: 1.23x (target <= 1.50x)" per figure once all are done.
 */
export async function timePageFigures(page, figures, { rounds = 9, warmUp = 2 } = {}) {
  const lines = [];
  for (const figure of figures) {
    const call = (name) => page.evaluate((fn) => window[fn](), name);
    for (let round = 0; round < warmUp; round++) {
      await call(figure.program);
      await call(figure.baseline);
    }
    const program = [];
    const baseline = [];
    for (let round = 0; round < rounds; round++) {
      for (const kind of round % 2 ? ["baseline", "program"] : ["program", "baseline"]) {
        (kind === "program" ? program : baseline).push(await call(figure[kind]));
      }
    }
    const p = median(program);
    const b = median(baseline);
    console.log(`${figure.name}: view ${p.toFixed(2)} ms, baseline ${b.toFixed(2)} ms`);
    lines.push(`${figure.name}: ${(p / b).toFixed(2)}x (target <= ${figure.target.toFixed(2)}x)`);
  }
  for (const line of lines) console.log(line);
}
