// How the real window's web view paints, which decides how smoothly a large canvas pans: without a graphics
// card (no render node) the program hands WebKit CPU painting, and a choice already in the environment stands.
import { readdirSync, readFileSync } from "node:fs";
import { programPid, startApp, type DesktopApp } from "./support/app";
import { pageUi } from "./support/ui";

const CPU_PAINTING = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

function hasRenderNode(): boolean {
  try {
    return readdirSync("/dev/dri").some((name) => name.startsWith("renderD"));
  } catch {
    return false;
  }
}

/** The CPU-painting setting in the environment of each web process the program started. */
function webProcessSettings(app: DesktopApp): (string | null)[] {
  const program = programPid(app.configHome);
  if (program === null) throw new Error("the program is not running");
  const settings: (string | null)[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "latin1");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent !== program || !readFileSync(`/proc/${entry}/cmdline`, "latin1").includes("WebKitWebProcess")) continue;
      const variable = readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").find((line) => line.startsWith(`${CPU_PAINTING}=`));
      settings.push(variable === undefined ? null : variable.slice(CPU_PAINTING.length + 1));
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

  it.skipIf(hasRenderNode() || process.env[CPU_PAINTING] !== undefined)("is done on the processor when there is no graphics card", async () => {
    app = await startApp();
    await pageUi(app).find("body", { timeoutMs: 60_000 });
    const settings = webProcessSettings(app);
    expect(settings.length).toBeGreaterThan(0);
    expect(settings.every((value) => value === "1")).toBe(true);
  });

  it("keeps a choice made in the environment", async () => {
    app = await startApp({ env: { [CPU_PAINTING]: "0" } });
    await pageUi(app).find("body", { timeoutMs: 60_000 });
    const settings = webProcessSettings(app);
    expect(settings.length).toBeGreaterThan(0);
    expect(settings.every((value) => value === "0")).toBe(true);
  });
});
