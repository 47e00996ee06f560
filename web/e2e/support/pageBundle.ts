import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

const E2E_DIR = join(dirname(fileURLToPath(import.meta.url)), "..");

/**
 * Bundles a module under web/e2e (for example "desktop/platformGlobal.ts") into
 * one self-contained script that can run in any page, such as the desktop
 * window through WebDriver's execute: the module's side effects (globals it
 * sets) are what the test uses.
 */
export async function bundleForPage(entry: string): Promise<string> {
  const output = await build({
    configFile: false,
    logLevel: "warn",
    root: E2E_DIR,
    // Library builds leave process.env alone; the page has no `process`, and
    // React (which the UI packages bring) reads NODE_ENV at load.
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    // The production JSX runtime: test runners set NODE_ENV=test, which would
    // otherwise select the development one that a production React lacks.
    oxc: { jsx: { runtime: "automatic", development: false } },
    build: {
      write: false,
      minify: false,
      target: "es2022",
      lib: { entry: join(E2E_DIR, entry), formats: ["iife"], name: "corvaneTestBundle" },
    },
  });
  const results = Array.isArray(output) ? output : [output];
  for (const result of results) {
    if (!("output" in result)) continue;
    for (const chunk of result.output) if (chunk.type === "chunk" && chunk.isEntry) return chunk.code;
  }
  throw new Error(`bundling ${entry} produced no script`);
}
