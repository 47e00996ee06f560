// How the real window's web view paints, which decides how smoothly a large canvas pans: without a graphics
// card (no render node) the program hands WebKit CPU painting without compositing, and a choice already in
// the environment stands.
import { readdirSync, readFileSync } from "node:fs";
import { programPid, startApp, type DesktopApp } from "./support/app";
import { pageUi } from "./support/ui";

const CPU_PAINTING = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
const NO_COMPOSITING = "WEBKIT_DISABLE_COMPOSITING_MODE";

function hasRenderNode(): boolean {
  try {
    return readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
  } catch {
    return false;
  }
}

/** The value of `name` in the environment of each web process the program started. */
function webProcessSettings(app: DesktopApp, name: string): (string | null)[] {
  const program = programPid(app.configHome);
  if (program === null) throw new Error("the program is not running");
  const settings: (string | null)[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "latin1");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent !== program || !readFileSync(`/proc/${entry}/cmdline`, "latin1").includes("WebKitWebProcess")) continue;
      const variable = readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").find((line) => line.startsWith(`${name}=`));
      settings.push(variable === undefined ? null : variable.slice(name.length + 1));
    } catch {
      // a process that ended meanwhile
    }
  }
  return settings;
}

describe("the web view's painting", () => {
  let app: DesktopApp | null = null;
  afterEach(async () => {
    await app?.close();
    app = null;
  });

  it.skipIf(hasRenderNode() || process.env[CPU_PAINTING] !== undefined || process.env[NO_COMPOSITING] !== undefined)(
    "is done on the processor, without compositing, when there is no graphics card",
    async () => {
      app = await startApp();
      await pageUi(app).find("body", { timeoutMs: 60_000 });
      for (const name of [CPU_PAINTING, NO_COMPOSITING]) {
        const settings = webProcessSettings(app, name);
        expect(settings.length).toBeGreaterThan(0);
        expect(settings.every((value) => value === "1")).toBe(true);
      }
    },
  );

  it("keeps each choice made in the environment", async () => {
    app = await startApp({ env: { [CPU_PAINTING]: "0", [NO_COMPOSITING]: "0" } });
    await pageUi(app).find("body", { timeoutMs: 60_000 });
    for (const name of [CPU_PAINTING, NO_COMPOSITING]) {
      const settings = webProcessSettings(app, name);
      expect(settings.length).toBeGreaterThan(0);
      expect(settings.every((value) => value === "0")).toBe(true);
    }
  });
});
