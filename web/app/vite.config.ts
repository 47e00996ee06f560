import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import { collectLicences } from "./licences";

const appFolder = dirname(fileURLToPath(import.meta.url));
const version = (JSON.parse(readFileSync(join(appFolder, "package.json"), "utf8")) as { version: string }).version;

// The page is served from the executable's embedded assets: no inline scripts
// (the content security policy allows only hashed files), every asset under
// /assets/ with a content hash in its name.
export default defineConfig({
  esbuild: { jsx: "automatic" },
  define: {
    __CORVANE_VERSION__: JSON.stringify(version),
    __CORVANE_LICENCES__: JSON.stringify(collectLicences(join(appFolder, ".."), join(appFolder, "../.."))),
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: "es2022",
  },
});
