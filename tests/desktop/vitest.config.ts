// Desktop end-to-end tests: the real executable under Xvfb, driven through its
// web view by WebKitWebDriver. Run from web/ (where the test tools are installed):
//   xvfb-run -a npx vitest run --config ../tests/desktop/vitest.config.ts
// The executable is build/release/corvane, or the one CORVANE_BINARY names.
// No imports here: this folder lies outside the web workspaces, so the config
// stays a plain object and the tests use Vitest's globals.
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));

export default {
  test: {
    root: here,
    include: ["**/*.test.ts"],
    globals: true,
    environment: "node",
    // Each test starts its own program and driver; one file at a time keeps a
    // shared machine responsive.
    fileParallelism: false,
    testTimeout: 90_000,
    hookTimeout: 90_000,
    env: { TZ: "Europe/Berlin", LANG: "en_US.UTF-8" },
  },
};
