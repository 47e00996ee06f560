import { defineConfig } from "vitest/config";

// Unit tests of every package: Node by default, jsdom where a file asks for it
// with a `// @vitest-environment jsdom` comment.
export default defineConfig({
  esbuild: { jsx: "automatic" },
  test: {
    include: ["*/test/**/*.test.{ts,tsx}"],
    environment: "node",
    env: { TZ: "Europe/Berlin", LANG: "en_US.UTF-8" },
    testTimeout: 20_000,
  },
});
