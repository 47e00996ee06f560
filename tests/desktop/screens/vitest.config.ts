// The screenshot gallery (scripts/screens): each scene runs as one test so a
// failing scene is reported by name and the others still shoot. Not part of
// the test run: its files end in .screens.ts.
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));

export default {
  test: {
    root: here,
    include: ["**/*.screens.ts"],
    globals: true,
    environment: "node",
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 120_000,
    env: { TZ: "Europe/Berlin", LANG: "en_US.UTF-8" },
  },
};
