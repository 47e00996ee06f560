import { defineConfig } from "vite";

// The page is served from the executable's embedded assets: no inline scripts
// (the content security policy allows only hashed files), every asset under
// /assets/ with a content hash in its name.
export default defineConfig({
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: "es2022",
  },
});
