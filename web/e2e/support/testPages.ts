import { mkdtemp, readdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

/** The folder of the test pages: one sub-folder per page, each with an index.html. */
export const PAGES_DIR = join(dirname(fileURLToPath(import.meta.url)), "..", "pages");

/**
 * Builds every test page with Vite into a fresh temporary folder (one sub-folder
 * per page) and answers that folder. The pages import the real workspace
 * packages, so a browser test drives the same code the app ships.
 */
export async function buildTestPages(): Promise<string> {
  const out = await mkdtemp(join(tmpdir(), "corvane-e2e-pages-"));
  const pages = (await readdir(PAGES_DIR, { withFileTypes: true })).filter((entry) => entry.isDirectory());
  for (const page of pages) {
    await build({
      root: join(PAGES_DIR, page.name),
      base: "./",
      logLevel: "warn",
      configFile: false,
      build: { outDir: join(out, page.name), emptyOutDir: true, target: "es2022", minify: false },
    });
  }
  return out;
}
