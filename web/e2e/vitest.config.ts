import { defineConfig } from "vitest/config";

// Browser end-to-end tests: Node test files that drive Debian's Chromium through
// playwright-core against pages served on 127.0.0.1 (see support/browser.ts).
export default defineConfig({
  test: {
    root: new URL(".", import.meta.url).pathname,
    include: ["**/*.test.ts"],
    exclude: ["**/node_modules/**", "pages/**"],
    environment: "node",
    globalSetup: ["./support/globalSetup.ts"],
    env: { TZ: "Europe/Berlin", LANG: "en_US.UTF-8" },
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
